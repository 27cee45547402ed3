#include "solver/clause_search.h"

#include <cstdint>

namespace solver {

namespace {

// A literal, or a constant where the encoding knows the value (a run cannot start before its
// least start, and has started by its greatest).
struct Term {
    enum Kind : uint8_t { literal, always, never } kind = literal;
    CnfLiteral l = 0;

    Term operator~() const {
        if (kind == always) return {never, 0};
        if (kind == never) return {always, 0};
        return {literal, negation(l)};
    }
};

class Encoder {
  public:
    explicit Encoder(BoardClauses& out) : out_(out) {}

    int new_variable() { return out_.variables++; }

    // A clause of terms: none added when one is always true; the constants false left out.
    void add(std::initializer_list<Term> terms) {
        for (const Term& t : terms)
            if (t.kind == Term::always) return;
        for (const Term& t : terms)
            if (t.kind == Term::literal) out_.literals.push_back(t.l);
        out_.literals.push_back(BoardClauses::clause_end);
    }
    void add(const std::vector<Term>& terms) {
        for (const Term& t : terms)
            if (t.kind == Term::always) return;
        for (const Term& t : terms)
            if (t.kind == Term::literal) out_.literals.push_back(t.l);
        out_.literals.push_back(BoardClauses::clause_end);
    }

    // The line's cells fit its clues. Variable "run j starts at or before t" for each t
    // between its least and greatest start, each implying the next; run j + 1 starting at or
    // before t implies run j started at or before t - run j - 1; run j has ended by cell i
    // when it started at or before i - run j. No variable for which run covers a cell: a
    // third fewer variables and clauses, and the searches find pictures several times
    // sooner.
    void line(const ClueList& clues, const std::vector<int>& cells) {
        const int n = static_cast<int>(cells.size());
        const int k = static_cast<int>(clues.size());
        const auto cell = [&](int i) {
            return Term{Term::literal, literal_of(cells[static_cast<std::size_t>(i)], true)};
        };
        std::vector<int> least(static_cast<std::size_t>(k));
        std::vector<int> greatest(static_cast<std::size_t>(k));
        int at = 0;
        for (int j = 0; j < k; ++j) {
            if (clues[static_cast<std::size_t>(j)] <= 0) {
                add({});
                return;
            }
            least[static_cast<std::size_t>(j)] = at;
            at += clues[static_cast<std::size_t>(j)] + 1;
        }
        if (k > 0 && at - 1 > n) {
            add({});
            return;
        }
        at = n;
        for (int j = k - 1; j >= 0; --j) {
            at -= clues[static_cast<std::size_t>(j)];
            greatest[static_cast<std::size_t>(j)] = at;
            at -= 1;
        }
        // started[j][t - least[j]] for least <= t < greatest.
        std::vector<std::vector<int>> started(static_cast<std::size_t>(k));
        for (int j = 0; j < k; ++j)
            for (int t = least[static_cast<std::size_t>(j)];
                 t < greatest[static_cast<std::size_t>(j)]; ++t)
                started[static_cast<std::size_t>(j)].push_back(new_variable());
        const auto by = [&](int j, int t) {
            const auto ju = static_cast<std::size_t>(j);
            if (t < least[ju]) return Term{Term::never, 0};
            if (t >= greatest[ju]) return Term{Term::always, 0};
            return Term{Term::literal,
                        literal_of(started[ju][static_cast<std::size_t>(t - least[ju])], true)};
        };
        for (int j = 0; j < k; ++j) {
            const auto ju = static_cast<std::size_t>(j);
            for (int t = least[ju]; t < greatest[ju]; ++t) add({~by(j, t), by(j, t + 1)});
            if (j + 1 < k)
                for (int t = least[ju + 1]; t < greatest[ju + 1]; ++t)
                    add({~by(j + 1, t), by(j, t - clues[ju] - 1)});
        }
        // Cell i is filled exactly when the last run started by i has not ended by it: a
        // filled cell has run 0 started, and run j + 1 started once run j ended; a cell that
        // run j has started and not ended is filled.
        const auto ended = [&](int j, int i) {
            return by(j, i - clues[static_cast<std::size_t>(j)]);
        };
        for (int i = 0; i < n; ++i) {
            if (k == 0) {
                add({~cell(i)});
                continue;
            }
            add({~cell(i), by(0, i)});
            for (int j = 0; j < k; ++j) {
                add({~cell(i), ~ended(j, i), j + 1 < k ? by(j + 1, i) : Term{Term::never, 0}});
                add({~by(j, i), ended(j, i), cell(i)});
            }
        }
    }

  private:
    BoardClauses& out_;
};

Picture picture_of_model(const CnfSearch& search, int width, int height) {
    Picture picture(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) picture.set(r, c, search.model_value(r * width + c));
    return picture;
}

// The clause that no solution is this picture.
std::vector<CnfLiteral> blocking(const Picture& picture) {
    std::vector<CnfLiteral> clause;
    for (int r = 0; r < picture.height(); ++r)
        for (int c = 0; c < picture.width(); ++c)
            clause.push_back(literal_of(r * picture.width() + c, !picture.filled(r, c)));
    return clause;
}

}  // namespace

BoardClauses board_clauses(const Clues& clues) {
    BoardClauses out;
    const int width = clues.width();
    const int height = clues.height();
    out.variables = width * height;
    Encoder encoder(out);
    std::vector<int> cells;
    for (int r = 0; r < height; ++r) {
        cells.clear();
        for (int c = 0; c < width; ++c) cells.push_back(r * width + c);
        encoder.line(clues.rows[static_cast<std::size_t>(r)], cells);
    }
    for (int c = 0; c < width; ++c) {
        cells.clear();
        for (int r = 0; r < height; ++r) cells.push_back(r * width + c);
        encoder.line(clues.columns[static_cast<std::size_t>(c)], cells);
    }
    return out;
}

std::optional<std::vector<Picture>> clause_solutions(
    const Clues& clues, int limit, const std::vector<Picture>& known, Watch& watch,
    const std::vector<std::vector<CnfLiteral>>& proved) {
    const int width = clues.width();
    const int height = clues.height();
    std::vector<Picture> found = known;
    if (static_cast<int>(found.size()) >= limit) return found;
    const BoardClauses board = board_clauses(clues);
    CnfSearch search(board.variables, watch);
    std::vector<CnfLiteral> clause;
    bool fits = true;
    for (const CnfLiteral l : board.literals) {
        if (l != BoardClauses::clause_end) {
            clause.push_back(l);
            continue;
        }
        fits = search.add_clause(clause) && fits;
        clause.clear();
    }
    for (const std::vector<CnfLiteral>& c : proved) fits = fits && search.add_clause(c);
    for (const Picture& picture : found) fits = fits && search.add_clause(blocking(picture));
    while (fits && static_cast<int>(found.size()) < limit &&
           search.solve() == CnfAnswer::satisfiable) {
        Picture picture = picture_of_model(search, width, height);
        if (clues_of(picture) != clues) return std::nullopt;
        fits = search.add_clause(blocking(picture));
        found.push_back(std::move(picture));
    }
    return found;
}

}  // namespace solver
