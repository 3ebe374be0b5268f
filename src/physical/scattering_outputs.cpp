// Physical outputs of the four-by-four solver at one point (see
// scattering_outputs.h).
#include "physical/scattering_outputs.h"

#include <cmath>

#include "four_by_four/point_solution.h"
#include "physical/grazing.h"
#include "physical/coefficients.h"
#include "physical/outer_basis.h"

namespace calvera {
namespace physical {

// Nothing goes to amplitude or power until the point is settled as a limit or as solved, so each
// kSingular return leaves both arrays as the caller passed them.
int32_t scattering_outputs(const four_by_four::Workspace &ws, const LayerStack &stack,
                           const four_by_four::WaveConstants &wave, double alpha, double psi,
                           Complex amplitude[8], double power[8]) {
    // Grazing is decided before the recursion runs, so neither special case reaches the solver.
    switch (grazing_incidence(stack, alpha, psi)) {
        case Grazing::resolved:
            break;
        case Grazing::limit:
            // r = -1 on the diagonal, nothing else.
            for (int k = 0; k < 8; ++k) {
                // Slots 0 and 3 are r pp and r ss. Slots 4 to 7 get zeros from the same loop, so
                // the powers are R = 1 for p and s and T = 0.
                const bool diagonal = k == 0 || k == 3;
                amplitude[k] = Complex{diagonal ? -1.0 : 0.0, 0.0};
                power[k] = diagonal ? 1.0 : 0.0;
            }
            return kOk;
        case Grazing::unresolved:
            return kSingular;
    }
    // The tangential component as the stack model forms it.
    const double xi = std::sqrt(stack.eps_o[0].re) * std::sin(alpha);
    four_by_four::PointSolution s;
    four_by_four::point_solution(ws, stack, xi, wave.k0, wave.omega_mu0, s,
                                 four_by_four::OuterFields::polarisations);
    if (s.ierr != 0) return kSingular;

    const double z0 = wave.omega_mu0 / wave.k0;
    SlotBasis in, out;
    // Entry 0 of the constants is the incidence medium and entry n_layers - 1 the exit medium.
    // Transmission needs both bases, reflection only the first.
    outer_basis(ws.constants[0].layer, s.incidence, xi, wave.k0, z0, in);
    outer_basis(ws.constants[stack.n_layers - 1].layer, s.exit, xi, wave.k0, z0, out);
    reflection_coefficients(s.r, in, &amplitude[0], &power[0]);
    transmission_coefficients(s.t, in, out, &amplitude[4], &power[4]);
    return kOk;
}

}  // namespace physical
}  // namespace calvera
