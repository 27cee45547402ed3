#include "rurtool/generate.h"

#include <string>
#include <utility>
#include <vector>

#include "rurtool/puzzle_check.h"
#include "rurtool/tool_error.h"

namespace rurtool {

namespace {

// First pictures drawn before giving up, and cells changed in each before drawing another.
constexpr int most_pictures = 400;
constexpr int most_changes = 400;
// The search that proves a hard board unique stops past this many line solves: a board it
// cannot settle within them is dropped, the same way on every machine.
constexpr long hard_line_solve_limit = 400000;
constexpr int permille = 1000;

uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t rotate_left(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

Picture random_picture(Random& random, int width, int height, int density_permille) {
    Picture picture(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            picture.set(r, c, static_cast<int>(random.below(permille)) < density_permille);
    return picture;
}

bool has_filled_cell(const Picture& picture) {
    for (int r = 0; r < picture.height(); ++r)
        for (int c = 0; c < picture.width(); ++c)
            if (picture.filled(r, c)) return true;
    return false;
}

// Where a board stands against the grade asked for.
enum class Standing { fits, too_hard, too_easy, dead_end };

// What a board too hard for its grade leaves open: the cells that the deduction for the
// grade left unknown, or two of its solutions.
struct Assessment {
    Standing standing = Standing::dead_end;
    Decided decided;
    std::vector<Picture> solutions;
};

// The runs of row r (or column c) of the picture, into clues.
void take_runs(const Picture& picture, bool row, int line, ClueList& clues) {
    clues.clear();
    const int length = row ? picture.width() : picture.height();
    int run = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && (row ? picture.filled(line, i) : picture.filled(i, line))) {
            ++run;
        } else if (run > 0) {
            clues.push_back(run);
            run = 0;
        }
    }
}

// A picture with its clues, kept up to date a cell at a time: a change touches one row and
// one column.
struct Board {
    Picture picture;
    Clues clues;

    explicit Board(Picture p) : picture(std::move(p)) {
        clues.rows.resize(static_cast<std::size_t>(picture.height()));
        clues.columns.resize(static_cast<std::size_t>(picture.width()));
        for (int r = 0; r < picture.height(); ++r)
            take_runs(picture, true, r, clues.rows[static_cast<std::size_t>(r)]);
        for (int c = 0; c < picture.width(); ++c)
            take_runs(picture, false, c, clues.columns[static_cast<std::size_t>(c)]);
    }
    Board() = default;

    void flip(int r, int c) {
        picture.set(r, c, !picture.filled(r, c));
        take_runs(picture, true, r, clues.rows[static_cast<std::size_t>(r)]);
        take_runs(picture, false, c, clues.columns[static_cast<std::size_t>(c)]);
    }
};

// Turns over a cell that the assessment leaves open, chosen at random: its row and column
// then get other clues, which most often settle more. Of the cells unknown to a deduction the
// empty ones go first, as fuller lines give line solving more overlap.
// With tried (cells already turned over from this board, which it marks), such cells are left
// out: turning one again would only make a board already assessed. False when none is left.
bool change_open_cell(Random& random, Board& board, const Assessment& assessment,
                      std::vector<bool>* tried = nullptr) {
    const Picture& picture = board.picture;
    std::vector<int> first;
    std::vector<int> second;
    for (int r = 0; r < picture.height(); ++r) {
        for (int c = 0; c < picture.width(); ++c) {
            const int cell = r * picture.width() + c;
            if (tried != nullptr && (*tried)[static_cast<std::size_t>(cell)]) continue;
            if (assessment.solutions.size() >= 2) {
                if (assessment.solutions[0].filled(r, c) != assessment.solutions[1].filled(r, c))
                    first.push_back(cell);
            } else if (assessment.decided.at(r, c) < 0) {
                (picture.filled(r, c) ? second : first).push_back(cell);
            }
        }
    }
    const std::vector<int>& from = first.empty() ? second : first;
    if (from.empty()) return false;
    const int cell = from[static_cast<std::size_t>(random.below(from.size()))];
    if (tried != nullptr) (*tried)[static_cast<std::size_t>(cell)] = true;
    board.flip(cell / picture.width(), cell % picture.width());
    return true;
}

// Turns over any cell, chosen at random.
void change_any_cell(Random& random, Board& board) {
    const int width = board.picture.width();
    const int cell = static_cast<int>(
        random.below(static_cast<uint64_t>(width) * static_cast<uint64_t>(board.picture.height())));
    board.flip(cell / width, cell % width);
}

void check_stop(const volatile std::sig_atomic_t* stop) {
    if (stop != nullptr && *stop != 0) throw ToolError("stopped");
}

Assessment assess(Solver& solver, const Board& board, Grade grade,
                  const volatile std::sig_atomic_t* stop) {
    Assessment a;
    if (!has_filled_cell(board.picture)) return a;
    const Clues& clues = board.clues;
    Deduced lines = solver.deduce(clues, Deduction::line_solving);
    if (grade == Grade::easy) {
        a.standing = lines.unknown == 0 ? Standing::fits : Standing::too_hard;
        a.decided = std::move(lines.decided);
        return a;
    }
    if (lines.unknown == 0) {
        a.standing = Standing::too_easy;
        return a;
    }
    if (grade == Grade::medium) {
        Deduced probed = solver.deduce(clues, Deduction::probing);
        a.standing = probed.unknown == 0 ? Standing::fits : Standing::too_hard;
        a.decided = std::move(probed.decided);
        return a;
    }
    // Only whether probing completes the board counts here, and the final proof measures the
    // grade again.
    if (solver.probing_completes(clues, board.picture)) {
        a.standing = Standing::too_easy;
        return a;
    }
    SolveOptions options;
    options.line_solve_limit = hard_line_solve_limit;
    options.stop = stop;
    SolveResult result = solver.solve(clues, options);
    if (result.verdict == Verdict::one) a.standing = Standing::fits;
    if (result.verdict == Verdict::several) {
        a.standing = Standing::too_hard;
        a.solutions = std::move(result.solutions);
    }
    return a;
}

}  // namespace

Random::Random(uint64_t seed) {
    uint64_t s = seed;
    for (uint64_t& word : state_) word = splitmix64(s);
}

uint64_t Random::next() {
    const uint64_t result = rotate_left(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotate_left(state_[3], 45);
    return result;
}

uint64_t Random::below(uint64_t bound) {
    if (bound <= 1) return 0;
    // The largest multiple of bound that fits: values at or above it would favour the
    // small remainders.
    const uint64_t fair = ~uint64_t{0} - (~uint64_t{0} % bound);
    uint64_t x = next();
    while (x >= fair) x = next();
    return x % bound;
}

uint64_t puzzle_seed(uint64_t seed, int number) {
    uint64_t state = seed ^ (static_cast<uint64_t>(number) * 0xD1B54A32D192ED03ull);
    return splitmix64(state);
}

int default_density_permille(Grade grade) {
    return grade == Grade::easy ? 600 : grade == Grade::medium ? 500 : 480;
}

Generated generate_puzzle(const GenerateRequest& request, const volatile std::sig_atomic_t* stop) {
    Random random(request.seed);
    // Made once a thread: its table costs more to set up than an easy board to solve, and
    // what it answers does not depend on what it solved before.
    thread_local Solver solver;
    const int density = request.density_permille > 0 ? request.density_permille
                                                     : default_density_permille(request.grade);
    for (int tried = 1; tried <= most_pictures; ++tried) {
        Board board(random_picture(random, request.width, request.height, density));
        // The last board that was still too hard, and what it left open: a change that
        // overshoots to an easier grade is taken back and another one tried.
        Board last_too_hard;
        Assessment last_open;
        bool have_last = false;
        // Hard boards take each cell at most once from the last board too hard: their
        // assessments cost the most, and the cells two solutions differ in are few.
        std::vector<bool> turned;
        std::vector<bool>* once = request.grade == Grade::hard ? &turned : nullptr;
        for (int change = 0; change <= most_changes; ++change) {
            check_stop(stop);
            Assessment a = assess(solver, board, request.grade, stop);
            if (a.standing == Standing::dead_end) break;
            if (a.standing == Standing::too_easy) {
                // A hard board lies between those that probing settles and those with
                // several solutions, often a cell from either. A hard board that is too easy
                // with no board too hard to go back to (none yet, or every open cell of the
                // last one tried) is left by a cell anywhere: the walk goes on from there,
                // not from another picture.
                if (!have_last) {
                    if (once == nullptr) break;
                    change_any_cell(random, board);
                    continue;
                }
                Board back = last_too_hard;
                if (change_open_cell(random, back, last_open, once) || once == nullptr) {
                    board = std::move(back);
                } else {
                    have_last = false;
                    change_any_cell(random, board);
                }
                continue;
            }
            if (a.standing == Standing::too_hard) {
                last_too_hard = board;
                last_open = std::move(a);
                have_last = true;
                turned.assign(static_cast<std::size_t>(request.width * request.height), false);
                // Every open cell tried: another cell makes another board too hard.
                if (!change_open_cell(random, board, last_open, once) && once != nullptr)
                    change_any_cell(random, board);
                continue;
            }
            // Proved once more the way check measures it.
            SolveOptions options;
            options.grade = true;
            options.line_solve_limit = hard_line_solve_limit;
            options.stop = stop;
            const SolveResult result = solver.solve(board.clues, options);
            if (result.verdict != Verdict::one || result.grade != request.grade) break;
            return Generated{board.picture, board.clues, tried};
        }
    }
    check_stop(stop);
    throw ToolError("no " + grade_word(request.grade) + " puzzle of " +
                    std::to_string(request.width) + " x " + std::to_string(request.height) +
                    " turned up in " + std::to_string(most_pictures) +
                    " pictures; try another size or density");
}

}  // namespace rurtool
