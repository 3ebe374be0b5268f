// Mueller matrices of stacks with incoherent layers (see stack.h).
#include "incoherent/stack.h"

#include <cmath>

#include "common/complex_functions.h"
#include "common/complex_plain.h"
#include "common/numbers.h"
#include "four_by_four/point_solution.h"
#include "incoherent/combination.h"
#include "physical/coefficients.h"
#include "physical/outer_basis.h"
#include "polarimetry/mueller.h"

namespace calvera {
namespace incoherent {

namespace {

inline double norm2(Complex z) { return z.re * z.re + z.im * z.im; }

// The Mueller matrix of a Jones matrix given in the slot bases; `back`
// negates the off-diagonal entries, which turns the mirrored block's
// matrices into those of the block lit from the back.
void block_mueller(const Complex jones[4], bool back, double *m) {
    if (!back) {
        polarimetry::mueller_from_jones(jones, m);
        return;
    }
    const Complex flipped[4] = {jones[0], plain::neg(jones[1]), plain::neg(jones[2]), jones[3]};
    polarimetry::mueller_from_jones(flipped, m);
}

// One coherent block, layers first .. last of `layers`, whose constants sit
// at ws.constants[offset + first ..]: its Jones matrices in the slot bases of
// its outer media, and those bases.
struct BlockSolution {
    four_by_four::PointSolution point;
    physical::SlotBasis front, back;
    Complex r[4], t[4];
};

bool solve_block(const four_by_four::Workspace &ws, int32_t offset, const LayerStack &layers,
                 int32_t first, int32_t last, const four_by_four::WaveConstants &wave, double xi,
                 BlockSolution &out) {
    const four_by_four::Workspace view{ws.capacity - offset - first, ws.constants + offset + first,
                                       ws.lu_scale, false};
    const LayerStack block{last - first + 1,   layers.thickness + first, layers.theta + first,
                           layers.phi + first, layers.eps_o + first,     layers.eps_e + first};
    four_by_four::point_solution(view, block, xi, wave.k0, wave.omega_mu0, out.point,
                                 four_by_four::OuterFields::polarisations);
    if (out.point.ierr != 0) return false;
    const double z0 = wave.omega_mu0 / wave.k0;
    physical::outer_basis(view.constants[0].layer, out.point.incidence, xi, wave.k0, z0, out.front);
    physical::outer_basis(view.constants[last - first].layer, out.point.exit, xi, wave.k0, z0,
                          out.back);
    double unused[4];
    physical::reflection_coefficients(out.point.r, out.front, out.r, unused);
    physical::transmission_coefficients(out.point.t, out.front, out.back, out.t, unused);
    return true;
}

// Flux per unit squared amplitude of a slot's wave.
double slot_flux(double flux, Complex amplitude) { return flux / norm2(amplitude); }

}  // namespace

void mirror_permittivities(int32_t n_layers, const Complex *eps_o, const Complex *eps_e,
                           Complex *mirrored_o, Complex *mirrored_e) {
    for (int32_t j = 0; j < n_layers; ++j) {
        mirrored_o[j] = eps_o[n_layers - 1 - j];
        mirrored_e[j] = eps_e[n_layers - 1 - j];
    }
}

void mirror_stack(const LayerStack &stack, const int32_t *incoherent, int32_t n_incoherent,
                  double *phi, double *theta, double *thickness_blocks,
                  double *thickness_mirrored) {
    const int32_t n = stack.n_layers;
    for (int32_t j = 0; j < n; ++j) thickness_blocks[j] = stack.thickness[j];
    for (int32_t k = 0; k < n_incoherent; ++k) thickness_blocks[incoherent[k]] = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t from = n - 1 - j;
        // The mirror z -> -z turns the axis (cx, cy, cz) into (cx, cy, -cz).
        phi[j] = stack.phi[from];
        theta[j] = kPi - stack.theta[from];
        thickness_mirrored[j] = thickness_blocks[from];
    }
}

void prepare_incoherent(four_by_four::Workspace &ws, const IncoherentStack &stack, double psi,
                        double omega_eps0) {
    const int32_t n = stack.blocks.n_layers;
    four_by_four::prepare_constants(ws, stack.blocks, psi, 1.0, omega_eps0);
    // Only the blocks before the last incoherent layer are lit from the
    // back: the mirrored layers from that layer on.
    if (stack.n_incoherent == 0) return;
    const int32_t from = n - 1 - stack.incoherent[stack.n_incoherent - 1];
    const LayerStack &m = stack.mirrored;
    const LayerStack part{n - from,     m.thickness + from, m.theta + from,
                          m.phi + from, m.eps_o + from,     m.eps_e + from};
    four_by_four::Workspace view{ws.capacity - n - from, ws.constants + n + from, ws.lu_scale,
                                 false};
    four_by_four::prepare_constants(view, part, psi, 1.0, omega_eps0);
}

// What one coherent block gives at a point, as a store keeps it: its
// Mueller matrices, the normal wave numbers of the waves of its exit medium
// that cross the incoherent layer behind it (forward slots 0, 1, backward
// slots 0, 1), and its outer media's slot bases.
struct BlockRecord {
    Part part;
    Complex crossing_q[4];
    physical::SlotBasis front, back;
};

BlockRecord *new_block_records(int32_t n_incoherent) {
    return new BlockRecord[static_cast<std::size_t>(n_incoherent) + 1]();
}

void delete_block_records(BlockRecord *records) { delete[] records; }

namespace {

// Block j of the stack (layers first .. last) at the point into `record`:
// its front-side matrices, and with `back_side` those of the mirrored block.
bool solve_record(const four_by_four::Workspace &ws, const IncoherentStack &stack, int32_t first,
                  int32_t last, bool back_side, const four_by_four::WaveConstants &wave, double xi,
                  BlockRecord &record) {
    const int32_t n = stack.blocks.n_layers;
    BlockSolution block, mirrored;
    if (!solve_block(ws, 0, stack.blocks, first, last, wave, xi, block)) return false;
    block_mueller(block.r, false, record.part.Rf);
    block_mueller(block.t, false, record.part.Tf);
    if (back_side) {
        if (!solve_block(ws, n, stack.mirrored, n - 1 - last, n - 1 - first, wave, xi, mirrored))
            return false;
        block_mueller(mirrored.r, true, record.part.Rb);
        block_mueller(mirrored.t, true, record.part.Tb);
    }
    const four_by_four::OuterModes &modes = block.point.exit;
    const int s0 = block.back.raw[0], s1 = block.back.raw[1];
    record.crossing_q[0] = modes.q[s0];
    record.crossing_q[1] = modes.q[s1];
    record.crossing_q[2] = modes.q[2 + s0];
    record.crossing_q[3] = modes.q[2 + s1];
    record.front = block.front;
    record.back = block.back;
    return true;
}

// The crossings of the incoherent layer of thickness d behind a block.
void record_crossing(const BlockRecord &record, double d, Crossing &c) {
    crossing(record.crossing_q[0], record.crossing_q[1], d, false, c.forward);
    crossing(record.crossing_q[2], record.crossing_q[3], d, true, c.backward);
}

}  // namespace

int32_t incoherent_point(const four_by_four::Workspace &ws, const IncoherentStack &stack,
                         const four_by_four::WaveConstants &wave, double xi, double reflection[16],
                         double transmission[16], const BlockStore *store, bool reuse) {
    const int32_t n = stack.blocks.n_layers;
    const int32_t m = stack.n_incoherent;
    BlockRecord local{};
    // Block j's record: solved here (into the store when there is one), or
    // the store's.
    auto record_of = [&](int32_t j, int32_t first, int32_t last, bool back_side,
                         const BlockRecord *&out) {
        if (store != nullptr && reuse) {
            out = &store->blocks[j];
            return true;
        }
        BlockRecord &r = store != nullptr ? store->blocks[j] : local;
        out = &r;
        return solve_record(ws, stack, first, last, back_side, wave, xi, r);
    };
    const BlockRecord *record = nullptr;
    Part front;
    Crossing layer;

    // Block 0: from the medium of incidence to the first incoherent layer.
    int32_t last = m > 0 ? stack.incoherent[0] : n - 1;
    if (!record_of(0, 0, last, m > 0, record)) return kSingular;
    const physical::SlotBasis incidence = record->front;
    front = record->part;
    if (m > 0) record_crossing(*record, stack.thickness[last], layer);

    // Every further block joins across the incoherent layer before it.
    for (int32_t j = 1; j <= m; ++j) {
        const int32_t first = last;
        last = j < m ? stack.incoherent[j] : n - 1;
        const bool more = j < m;
        if (!record_of(j, first, last, more, record)) return kSingular;
        if (!combine(front, layer, record->part, more)) return kSingular;
        if (more) record_crossing(*record, stack.thickness[last], layer);
    }
    const physical::SlotBasis &exit = record->back;

    // Amplitude units to power units.
    const double in0 = slot_flux(incidence.forward_flux[0], incidence.forward_amplitude[0]);
    const double in1 = slot_flux(incidence.forward_flux[1], incidence.forward_amplitude[1]);
    if (!(in0 > 0.0) || !(in1 > 0.0)) return kNoLight;
    double to_in[16], to_r[16], to_t[16];
    flux_scaling(in0, in1, true, to_in);
    flux_scaling(-slot_flux(incidence.backward_flux[0], incidence.backward_amplitude[0]),
                 -slot_flux(incidence.backward_flux[1], incidence.backward_amplitude[1]), false,
                 to_r);
    flux_scaling(slot_flux(exit.forward_flux[0], exit.forward_amplitude[0]),
                 slot_flux(exit.forward_flux[1], exit.forward_amplitude[1]), false, to_t);
    product3(to_r, front.Rf, to_in, reflection);
    product3(to_t, front.Tf, to_in, transmission);
    return kOk;
}

}  // namespace incoherent
}  // namespace calvera
