// The reader of refractiveindex.info database pages (YAML). The page is
// parsed by yaml-cpp's event parser into a small tree that this file owns:
// the events are counted as they come, so a page nested deeper than
// CALVERA_YAML_MAX_DEPTH or holding more than CALVERA_YAML_MAX_NODES nodes
// is refused at once (no time or memory spent on the rest), and every node
// keeps its line for messages. A YAML tag other than the core schema's
// (!!str, !!float, ...) is refused: tags such as !expr ask a loader to run
// code, and a data page holds nothing to run. Aliases are refused too (a
// page needs none, and they multiply a small file into a large tree).
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "calvera.h"
#include "calvera/material_files.h"
#include "files/material_file.h"
#include "materials/materials.h"

namespace calvera {
namespace files {

namespace {

// Nodes sit in one flat vector and name their children by index, not by pointer, so the links stay
// valid when the vector grows and moves its contents. In a map the items come in pairs: with items
// {4, 5, 6, 7}, nodes 4 and 6 are keys, 5 and 7 their values, so readers step by two.
struct Node {
    enum Kind { kNull, kScalar, kSequence, kMap } kind = kNull;
    std::string value;          // scalars
    int32_t line = 0;           // file line, from 1
    int32_t column = 0;         // from 1
    std::vector<size_t> items;  // sequences: items; maps: key, value, key, value, ...
};

// A refusal found while the events arrive: the message and its line.
struct PageFault : std::runtime_error {
    int32_t line;
    PageFault(int32_t at, const std::string &what) : std::runtime_error(what), line(at) {}
};

// yaml-cpp reports "?" for an untagged plain scalar and "!" for an untagged quoted one, so both
// must pass here. The last test accepts a prefix at position 0 only: !!float arrives as
// "tag:yaml.org,2002:float" and passes, while "!expr" does not.
bool core_tag(const std::string &tag) {
    return tag.empty() || tag == "?" || tag == "!" || tag.rfind("tag:yaml.org,2002:", 0) == 0;
}

// Turns the event stream into the tree. A start event pushes the index of its new node onto open_
// and the matching end event pops it, so the top of open_ is the parent of whatever arrives next;
// node 0 is the root. A fault leaves through the parser as an exception, so the tree is complete
// only when HandleNextDocument returns normally.
class TreeBuilder : public YAML::EventHandler {
  public:
    std::vector<Node> nodes;

    void OnDocumentStart(const YAML::Mark &) override {}
    void OnDocumentEnd() override {}
    // A key without a value becomes a node of its own kind rather than an empty string, which lets
    // the reader treat "DATA:" with nothing after it as missing.
    void OnNull(const YAML::Mark &mark, YAML::anchor_t) override { add(Node::kNull, mark, ""); }
    void OnAlias(const YAML::Mark &mark, YAML::anchor_t) override {
        throw PageFault(mark.line + 1,
                        "a YAML alias (*name): a material page holds its data written out");
    }
    void OnScalar(const YAML::Mark &mark, const std::string &tag, YAML::anchor_t,
                  const std::string &value) override {
        check_tag(mark, tag);
        add(Node::kScalar, mark, value);
    }
    void OnSequenceStart(const YAML::Mark &mark, const std::string &tag, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        open(Node::kSequence, mark, tag);
    }
    void OnSequenceEnd() override { open_.pop_back(); }
    void OnMapStart(const YAML::Mark &mark, const std::string &tag, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {
        open(Node::kMap, mark, tag);
    }
    void OnMapEnd() override { open_.pop_back(); }

  private:
    // A sequence or a map begins: it holds the nodes until its end.
    void open(Node::Kind kind, const YAML::Mark &mark, const std::string &tag) {
        // The order matters. add() runs while the top of open_ is still the parent; after the push
        // the container would be listed as its own child. The depth is checked last so that it
        // counts this container: exactly CALVERA_YAML_MAX_DEPTH open levels pass, one more is
        // refused.
        check_tag(mark, tag);
        open_.push_back(add(kind, mark, ""));
        check_depth(mark);
    }

    // Indices of the containers begun and not yet ended, innermost last. It is empty before the
    // root, and its size is the current nesting depth.
    std::vector<size_t> open_;

    void check_tag(const YAML::Mark &mark, const std::string &tag) {
        if (!core_tag(tag)) {
            throw PageFault(mark.line + 1,
                            "the YAML tag '" + tag +
                                "' is refused: a material page holds data only, and nothing in "
                                "it is evaluated");
        }
    }
    void check_depth(const YAML::Mark &mark) {
        if (open_.size() > CALVERA_YAML_MAX_DEPTH) {
            throw PageFault(mark.line + 1, "YAML nested deeper than " +
                                               std::to_string(CALVERA_YAML_MAX_DEPTH) +
                                               " levels, the limit of a material page");
        }
    }
    size_t add(Node::Kind kind, const YAML::Mark &mark, const std::string &value) {
        // Judged before the node is made, so the vector never exceeds the limit. Keys count as
        // well as values: a map with one pair of scalars costs three nodes.
        if (nodes.size() >= CALVERA_YAML_MAX_NODES) {
            throw PageFault(mark.line + 1, "more than " + std::to_string(CALVERA_YAML_MAX_NODES) +
                                               " YAML nodes, the limit of a material page");
        }
        Node n;
        n.kind = kind;
        n.value = value;
        // yaml-cpp counts lines and columns from 0, messages count from 1. table() takes the 1 off
        // again when it looks up the character at this position.
        n.line = mark.line + 1;
        n.column = mark.column + 1;
        nodes.push_back(std::move(n));
        const size_t id = nodes.size() - 1;
        // The root has no parent. In a map, key and value arrive as separate events in turn, so
        // plain appending yields the alternating order that find() relies on.
        if (!open_.empty()) nodes[open_.back()].items.push_back(id);
        return id;
    }
};

// Indexed by formula number less one, as is kFormulaCounts: formula 4 is entry 3,
// "RefractiveIndex.INFO". The two arrays must keep the same order.
const char *const kFormulaNames[9] = {
    "Sellmeier",  "Sellmeier-2", "polynomial", "RefractiveIndex.INFO", "Cauchy", "gases",
    "Herzberger", "retro",       "exotic"};
// Wording for messages only. The number of coefficients is judged by materials::check_term, so a
// change to its rule needs a matching change here.
const char *const kFormulaCounts[9] = {"C1 and complete pairs, an odd number",
                                       "C1 and complete pairs, an odd number",
                                       "C1 and complete pairs, an odd number",
                                       "1, 5, or an odd number from 9 on",
                                       "C1 and complete pairs, an odd number",
                                       "C1 and complete pairs, an odd number",
                                       "1 to 6",
                                       "1, 3 or 4",
                                       "1, 3 or 6"};

// Refusal of the page: carries the message's "where" and "what".
struct Refusal {
    std::string where, what;
};

// Refusal by the table checks, which have written the whole message.
struct TableRefused {};

// read() walks the tree from the top and entry() hands each DATA entry to formula() or table(),
// which fill an Entry; terms and labels go to the result only after all entries have passed. The
// file, the nodes and the result are borrowed and must outlive the reader, and the node vector
// must not grow meanwhile, since find() returns pointers into it.
class PageReader {
  public:
    PageReader(const TextFile &file, const std::vector<Node> &nodes, MaterialRead *out)
        : file_(file), nodes_(nodes), out_(out) {}

    void read();

  private:
    const TextFile &file_;
    const std::vector<Node> &nodes_;
    MaterialRead *out_;

    const Node &node(size_t i) const { return nodes_[i]; }

    // The value of key `key` in map `map`, or nullptr.
    const Node *find(const Node &map, const std::string &key) const {
        // The first match wins, and keys that are not scalars are passed over. A key written
        // without a value yields a node of kind kNull, not nullptr, so callers for which a value
        // is required test for both.
        for (size_t i = 0; i + 1 < map.items.size(); i += 2) {
            const Node &k = node(map.items[i]);
            if (k.kind == Node::kScalar && k.value == key) return &node(map.items[i + 1]);
        }
        return nullptr;
    }

    // A scalar, or a sequence of scalars joined by spaces (as a host would
    // paste them); false for anything else.
    bool text_of(const Node &n, std::string *text) const {
        // The list [0.3, 2.5] and the string "0.3 2.5" give the same text, which words() can split
        // again, so callers need not care which form the page uses. A null or a map returns false
        // and leaves *text untouched.
        if (n.kind == Node::kScalar) {
            *text = n.value;
            return true;
        }
        if (n.kind != Node::kSequence) return false;
        text->clear();
        for (size_t i : n.items) {
            if (node(i).kind != Node::kScalar) return false;
            if (!text->empty()) *text += " ";
            *text += node(i).value;
        }
        return true;
    }

    static std::vector<std::string> words(const std::string &text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        std::string w;
        while (in >> w) out.push_back(w);
        return out;
    }

    // One DATA entry after checking. lo and hi bound its wavelengths in um; params holds a
    // formula's coefficients, or a table's columns one after the other. The plain members have no
    // initial values: they may be read only once entry() has returned, which it does only after
    // formula() or table() has set them.
    struct Entry {
        std::string type;  // as written (trimmed)
        char gives;        // 'n', 'b' (n and k), 'k'
        std::string label;
        int32_t model;
        std::vector<double> params;
        double lo, hi;
    };

    void entry(const Node &e, const std::string &key, Entry *out);
    void formula(const Node &e, const std::string &key, const std::string &type, Entry *out);
    void table(const Node &e, const std::string &key, const std::string &type, int32_t columns,
               Entry *out);
    void collect_conditions(const Node &map, const std::string &prefix);
    void zero_k_outside(double lo, double hi, Entry *k);
};

void PageReader::read() {
    // An empty file produces no events and therefore no nodes, so the vector must be tested before
    // node 0 is touched.
    if (nodes_.empty() || node(0).kind != Node::kMap) {
        throw Refusal{"", "expected the keys REFERENCES, COMMENTS and DATA at the top level"};
    }
    const Node &top = node(0);
    std::set<std::string> keys;
    for (size_t i = 0; i < top.items.size(); i += 2) {
        const Node &k = node(top.items[i]);
        if (k.kind != Node::kScalar) {
            throw Refusal{"line " + std::to_string(k.line), "a key that is not plain text"};
        }
        // find() would silently take the first of two equal keys, so a second DATA block would be
        // ignored without a word. insert().second is false for a key already seen.
        if (!keys.insert(k.value).second) {
            throw Refusal{"line " + std::to_string(k.line),
                          "the key " + k.value + " appears twice"};
        }
    }
    const Node *data = find(top, "DATA");
    if (data == nullptr || data->kind == Node::kNull) throw Refusal{"key DATA", "missing"};
    // An empty list leaves this flag true, which is why emptiness is tested separately below.
    bool maps = data->kind == Node::kSequence;
    if (maps) {
        for (size_t i : data->items) maps = maps && node(i).kind == Node::kMap;
    }
    if (!maps || data->items.empty() || data->items.size() > 2) {
        throw Refusal{"key DATA", "must be a list of one or two entries, each with a 'type'"};
    }
    std::vector<Entry> entries(data->items.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entries are numbered from 1 in messages: the first is DATA[1].
        entry(node(data->items[i]), "DATA[" + std::to_string(i + 1) + "]", &entries[i]);
    }
    // A single entry keeps this role. With two entries both terms get CALVERA_TERM_ADDS_INDEX
    // instead, since n and k then come from separate terms.
    int32_t role = CALVERA_TERM_ADDS_OWN;
    if (entries.size() == 1) {
        if (entries[0].gives == 'k') {
            throw Refusal{"key DATA",
                          "a 'tabulated k' entry alone gives no n: add a formula or 'tabulated "
                          "n' entry"};
        }
    } else {
        // Either order is accepted. An entry of kind 'b' fails both halves, so 'tabulated nk' must
        // stand alone, and so do two entries that both give n.
        const bool pair = (entries[0].gives == 'n' && entries[1].gives == 'k') ||
                          (entries[0].gives == 'k' && entries[1].gives == 'n');
        if (!pair) {
            throw Refusal{"key DATA",
                          "two entries must be one giving n (a formula or 'tabulated n') and one "
                          "'tabulated k'; found " +
                              entries[0].type + " and " + entries[1].type};
        }
        const Entry &n = entries[0].gives == 'n' ? entries[0] : entries[1];
        const Entry &k = entries[0].gives == 'k' ? entries[0] : entries[1];
        // The ranges overlap when the larger start is not above the smaller end. n over 0.4 to 1.0
        // and k over 1.0 to 2.0 compare 1.0 with 1.0 and pass, sharing one wavelength; k from 1.1
        // on is refused.
        if (std::fmax(n.lo, k.lo) > std::fmin(n.hi, k.hi)) {
            throw Refusal{"key DATA", "the n entry (" + format_number(n.lo) + " to " +
                                          format_number(n.hi) + " um) and the k entry (" +
                                          format_number(k.lo) + " to " + format_number(k.hi) +
                                          " um) share no wavelength"};
        }
        role = CALVERA_TERM_ADDS_INDEX;
        Entry &kk = entries[0].gives == 'k' ? entries[0] : entries[1];
        // The option acts only if the k table falls short of the n range at one end or the other.
        // A table that covers it is left alone, with no note and no bit in applied.
        if ((out_->options & CALVERA_MATERIAL_READ_K_OUTSIDE_ZERO) != 0 &&
            (kk.lo > n.lo || kk.hi < n.hi)) {
            zero_k_outside(n.lo, n.hi, &kk);
        }
    }
    // This must follow the overlap check and the extension of k, which need the ranges as stated.
    // Had n already been widened to 0 and infinity, the k table would gain rows at those
    // wavelengths.
    if ((out_->options & CALVERA_MATERIAL_READ_EXTRAPOLATE) != 0) {
        for (Entry &e : entries) {
            // Formula models are CALVERA_MODEL_RII_FORMULA plus 1 to 9, so this passes over the
            // tables: they keep their range even when extrapolation was asked for.
            if (e.model <= CALVERA_MODEL_RII_FORMULA) continue;
            out_->notes.push_back(e.label + " is stated for " + format_number(e.lo) + " to " +
                                  format_number(e.hi) +
                                  " um; it is evaluated beyond that range on request "
                                  "(extrapolate): the values there are the formula's, not data");
            e.lo = 0.0;
            e.hi = std::numeric_limits<double>::infinity();
            out_->applied |= CALVERA_MATERIAL_READ_EXTRAPOLATE;
        }
    }
    std::string label;
    // No refusal is thrown by this method from here on, so the terms are added together or not at
    // all. They keep the order of the page, and the joined label reads, for example, "formula 1
    // (Sellmeier) with tabulated k (20 rows)".
    for (const Entry &e : entries) {
        out_->add_term(e.model, role, e.params, e.lo, e.hi);
        if (!label.empty()) label += " with ";
        label += e.label;
    }
    out_->model_label = "refractiveindex.info: " + label;

    std::string references;
    // The results of text_of are not tested: references and comments are optional, and a page
    // without them is still read.
    if (const Node *r = find(top, "REFERENCES")) text_of(*r, &references);
    if (const Node *c = find(top, "COMMENTS")) text_of(*c, &out_->comments);
    out_->references = trim(references);
    out_->comments = trim(out_->comments);
    // The source: the references without HTML markup, blanks collapsed.
    std::string plain, source;
    // A '<' opens markup only if a '>' follows with at least one character between; the loop then
    // jumps to that '>'. "H<sub>2</sub>O" becomes "H2O", while "<>" and a '<' that is never closed
    // stay as they are.
    for (size_t i = 0; i < references.size(); ++i) {
        const size_t close = references[i] == '<' ? references.find('>', i + 1) : std::string::npos;
        if (close != std::string::npos && close > i + 1) {
            i = close;
        } else {
            plain += references[i];
        }
    }
    for (const std::string &w : words(plain)) source += (source.empty() ? "" : " ") + w;
    out_->source = source.empty() ? "file '" + file_.path + "'" : source;
    // Both maps feed the same list, CONDITIONS first, and neither name is put before the keys.
    for (const char *key : {"CONDITIONS", "SPECS"}) {
        const Node *c = find(top, key);
        if (c != nullptr && c->kind == Node::kMap) collect_conditions(*c, "");
    }
}

// Extends a k table (columns wavelength, k) over [lo, hi] with k = 0: rows
// of zero at lo and one rounding step below the first row, and one rounding
// step above the last row and at hi, so that the table keeps its values
// over its own rows and gives zero outside them.
void PageReader::zero_k_outside(double lo, double hi, Entry *k) {
    // The params are the wavelengths followed by the k values, so the first half is one column and
    // the second half the other.
    const size_t rows = k->params.size() / 2;
    std::vector<double> x(k->params.begin(), k->params.begin() + static_cast<long>(rows));
    std::vector<double> v(k->params.begin() + static_cast<long>(rows), k->params.end());
    const double first = x.front(), last = x.back();
    if (lo < first) {
        // The extra row next to the table makes the step to zero as narrow as a double allows.
        // With a single zero at lo, interpolation would slope from there to the first k. For k
        // over 0.5 to 0.8 and n over 0.3 to 1.0 the wavelengths become 0.3, just under 0.5, the
        // table's rows, just over 0.8, and 1.0.
        const double below = std::nextafter(first, 0.0);
        if (lo < below) {
            x.insert(x.begin(), {lo, below});
            v.insert(v.begin(), {0.0, 0.0});
        } else {
            x.insert(x.begin(), lo);
            v.insert(v.begin(), 0.0);
        }
    }
    if (hi > last) {
        const double above = std::nextafter(last, hi);
        x.push_back(above);
        v.push_back(0.0);
        if (hi > above) {
            x.push_back(hi);
            v.push_back(0.0);
        }
    }
    out_->notes.push_back(
        "k is tabulated from " + format_number(first) + " to " + format_number(last) +
        " um only; it is taken as 0 over the rest of the n "
        "range, " +
        format_number(lo) + " to " + format_number(hi) + " um, on request (k_outside = 0)");
    k->params = x;
    k->params.insert(k->params.end(), v.begin(), v.end());
    k->lo = lo;
    k->hi = hi;
    out_->applied |= CALVERA_MATERIAL_READ_K_OUTSIDE_ZERO;
}

void PageReader::collect_conditions(const Node &map, const std::string &prefix) {
    // Nested maps are flattened into dotted keys: film: {thickness: 10} gives "film.thickness"
    // with "10". A key without a value is kept with an empty text, while a list holding anything
    // but scalars is passed over. The recursion is bounded by the depth limit applied when the
    // tree was built.
    for (size_t i = 0; i + 1 < map.items.size(); i += 2) {
        const Node &k = node(map.items[i]);
        const Node &v = node(map.items[i + 1]);
        if (k.kind != Node::kScalar) continue;
        const std::string key = prefix.empty() ? k.value : prefix + "." + k.value;
        std::string text;
        if (v.kind == Node::kMap) {
            collect_conditions(v, key);
        } else if (v.kind == Node::kNull) {
            out_->conditions.emplace_back(key, "");
        } else if (text_of(v, &text)) {
            out_->conditions.emplace_back(key, trim(text));
        }
    }
}

void PageReader::entry(const Node &e, const std::string &key, Entry *out) {
    const Node *type = find(e, "type");
    if (type == nullptr || type->kind != Node::kScalar) {
        throw Refusal{"key " + key + ".type", "missing or not a string"};
    }
    const std::string t = trim(type->value);
    out->type = t;
    // Any type that begins with "formula" goes to formula(), so a bad number is reported as such
    // and not as an unknown type. The prefix also guarantees the seven characters that formula()
    // cuts off.
    if (t.rfind("formula", 0) == 0) return formula(e, key, t, out);
    int32_t columns = 0;
    if (t == "tabulated nk") {
        columns = 3;
        out->gives = 'b';
        out->model = CALVERA_MODEL_TABULATED_NK;
    } else if (t == "tabulated n") {
        columns = 2;
        out->gives = 'n';
        out->model = CALVERA_MODEL_TABULATED_N;
    } else if (t == "tabulated k") {
        columns = 2;
        out->gives = 'k';
        out->model = CALVERA_MODEL_TABULATED_K;
    } else {
        throw Refusal{"key " + key + ".type",
                      "unknown type '" + t +
                          "': expected 'tabulated nk', 'tabulated n', 'tabulated k' or 'formula "
                          "1' to 'formula 9'"};
    }
    table(e, key, t, columns, out);
}

void PageReader::formula(const Node &e, const std::string &key, const std::string &type,
                         Entry *out) {
    const std::string where = "key " + key + ".type";
    double number = 0.0;
    // parse_number trims, so "formula 2" leaves " 2" and gives 2. "formula" alone leaves nothing
    // and is refused, as is 2.5, which differs from its floor.
    if (!parse_number(type.substr(7), &number) || number != std::floor(number)) {
        throw Refusal{where, "'" + type + "' does not name a formula number"};
    }
    if (number < 1 || number > 9) {
        throw Refusal{where, "formula number " + format_number(number) + " is outside 1-9"};
    }
    const int32_t f = static_cast<int32_t>(number);
    // wavelength_range is preferred when both keys are present. The name found is kept so that a
    // message about bad values points at the key the page really uses.
    const char *range_key = find(e, "wavelength_range") != nullptr ? "wavelength_range" : "range";
    const Node *range = find(e, range_key);
    std::string range_text;
    if (range == nullptr || range->kind == Node::kNull) {
        throw Refusal{"key " + key + ".wavelength_range",
                      "missing: a formula needs the range over which it is valid"};
    }
    const std::string range_where = "key " + key + "." + range_key;
    const bool range_is_text = text_of(*range, &range_text);
    const std::vector<std::string> range_words = words(range_text);
    double lo = 0.0, hi = 0.0;
    if (!range_is_text || range_words.size() != 2 || !parse_number(range_words[0], &lo) ||
        !parse_number(range_words[1], &hi) || !(lo > 0) || !(hi > lo)) {
        throw Refusal{range_where, "'" + trim(range_text) +
                                       "' is not two wavelengths 'shortest longest' (um), 0 < "
                                       "shortest < longest"};
    }
    const Node *coefficients = find(e, "coefficients");
    std::string text;
    if (coefficients == nullptr || coefficients->kind == Node::kNull) {
        throw Refusal{"key " + key + ".coefficients", "missing"};
    }
    if (!text_of(*coefficients, &text)) {
        throw Refusal{"key " + key + ".coefficients", "not a list of numbers"};
    }
    std::vector<double> c;
    for (const std::string &w : words(text)) {
        double v = 0.0;
        if (!parse_number(w, &v)) {
            throw Refusal{"key " + key + ".coefficients", "'" + w + "' is not a number"};
        }
        c.push_back(v);
    }
    // The term only borrows the coefficients, so c must stay alive and unchanged during the check.
    // It is built just to have them judged; the term that is kept is added later by read().
    const materials::Term term{CALVERA_MODEL_RII_FORMULA + f,
                               CALVERA_TERM_ADDS_OWN,
                               c.data(),
                               static_cast<int32_t>(c.size()),
                               lo,
                               hi};
    if (materials::check_term(term) != CALVERA_MATERIAL_ERROR_NONE) {
        throw Refusal{"key " + key + ".coefficients",
                      std::to_string(c.size()) + " coefficient" + (c.size() == 1 ? "" : "s") +
                          " do not fit formula " + std::to_string(f) + " (" + kFormulaNames[f - 1] +
                          "), which takes " + kFormulaCounts[f - 1]};
    }
    out->gives = 'n';
    out->model = CALVERA_MODEL_RII_FORMULA + f;
    out->params = c;
    out->lo = lo;
    out->hi = hi;
    out->label = "formula " + std::to_string(f) + " (" + kFormulaNames[f - 1] + ")";
}

void PageReader::table(const Node &e, const std::string &key, const std::string &type,
                       int32_t columns, Entry *out) {
    const std::string where_key = "key " + key + ".data";
    const Node *data = find(e, "data");
    if (data == nullptr || data->kind != Node::kScalar) {
        throw Refusal{where_key, "missing or not a block of text rows"};
    }
    // A literal block ("data: |") starts its rows on the line after its
    // indicator: rows are then reported by file line.
    int32_t first_line = 0;
    // Looks in the raw file at the place where the parser saw the value begin. If '|' or '>'
    // stands there, first_line is set; for a quoted or plain value it stays 0 and messages give
    // the row alone.
    if (data->line >= 1 && static_cast<size_t>(data->line) <= file_.lines()) {
        const std::string line = file_.line(static_cast<size_t>(data->line - 1));
        const size_t at = static_cast<size_t>(data->column - 1);
        if (at < line.size() && (line[at] == '|' || line[at] == '>')) first_line = data->line;
    }
    const auto where_row = [&](size_t r) {
        if (first_line == 0) return where_key + ", row " + std::to_string(r);
        return "line " + std::to_string(first_line + static_cast<int64_t>(r)) + " (" + key +
               ", row " + std::to_string(r) + ")";
    };
    std::vector<std::vector<double>> values(static_cast<size_t>(columns));
    std::vector<size_t> row_ids;
    const std::string &text = data->value;
    size_t start = 0, r = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Blank rows are counted before they are skipped, so that r stays in step with the file's
        // lines. They take no part in the row limit.
        ++r;
        const std::vector<std::string> fields = words(text.substr(start, end - start));
        start = end + 1;
        if (fields.empty()) continue;
        if (row_ids.size() >= CALVERA_MATERIAL_FILE_MAX_ROWS) {
            throw Refusal{where_key, "more than " + std::to_string(CALVERA_MATERIAL_FILE_MAX_ROWS) +
                                         " rows, the limit of one material table"};
        }
        if (fields.size() != static_cast<size_t>(columns)) {
            throw Refusal{where_row(r),
                          std::to_string(fields.size()) + " values where " +
                              std::to_string(columns) + " are expected (" +
                              (columns == 3 ? "wavelength n k" : "wavelength and one value") + ")"};
        }
        for (int32_t c = 0; c < columns; ++c) {
            double v = 0.0;
            if (!parse_number(fields[static_cast<size_t>(c)], &v)) {
                throw Refusal{where_row(r),
                              "'" + fields[static_cast<size_t>(c)] + "' is not a number"};
            }
            values[static_cast<size_t>(c)].push_back(v);
        }
        // Maps the position in the columns back to the row in the text: with the second row blank,
        // row_ids is {1, 3, ...} and a fault at position 1 is reported as row 3.
        row_ids.push_back(r);
    }
    if (row_ids.empty()) throw Refusal{where_key, "no rows"};
    // Index of the k column within values, or -1 when the table has none: column 0 is the
    // wavelength, and k is column 2 after n or column 1 by itself.
    const int32_t absorbing = type == "tabulated nk" ? 2 : type == "tabulated k" ? 1 : -1;
    if (!check_table(
            &values, absorbing, "k", file_.path, [&](size_t j) { return where_row(row_ids[j]); },
            out_)) {
        throw TableRefused{};
    }
    out->params.clear();
    // Columns are stored whole, one after the other: the rows "0.4 1.5" and "0.5 1.4" give 0.4,
    // 0.5, 1.5, 1.4. zero_k_outside() depends on this layout when it splits the params in half.
    for (const auto &column : values)
        out->params.insert(out->params.end(), column.begin(), column.end());
    // The range is read from the first and last wavelength, so the column must be in ascending
    // order once check_table has accepted it.
    out->lo = values[0].front();
    out->hi = values[0].back();
    out->label = type + " (" + std::to_string(row_ids.size()) + " rows)";
}

}  // namespace

bool read_refractiveindex_page(const TextFile &file, MaterialRead *out) {
    out->kind = CALVERA_MATERIAL_FILE_REFRACTIVEINDEX_PAGE;
    TreeBuilder builder;
    try {
        // Only the first YAML document of the file is read. The handlers below go from special to
        // general: PageFault and YAML::Exception are both standard exceptions too, and the last
        // handler would otherwise take them and lose the line.
        std::istringstream in(file.text);
        YAML::Parser parser(in);
        parser.HandleNextDocument(builder);
    } catch (const PageFault &fault) {
        out->message = file_message(file.path, "line " + std::to_string(fault.line), fault.what());
        return false;
    } catch (const YAML::Exception &e) {
        out->message = file_message(file.path, "", std::string("not valid YAML: ") + e.what());
        return false;
    } catch (const std::bad_alloc &) {
        // Must stand before the handler for std::exception, which would report a lack of memory as
        // faulty YAML.
        throw;
    } catch (const std::exception &e) {
        out->message = file_message(file.path, "", std::string("not valid YAML: ") + e.what());
        return false;
    }
    try {
        // Runs only on a complete tree. The nodes belong to builder, which outlives the reader and
        // receives no more events.
        PageReader(file, builder.nodes, out).read();
    } catch (const Refusal &refusal) {
        out->message = file_message(file.path, refusal.where, refusal.what);
        return false;
    } catch (const TableRefused &) {
        return false;
    }
    return true;
}

}  // namespace files
}  // namespace calvera
