// Pictures and the clues they give: the common currency of the tool's modules.
#pragma once

#include <cstdint>
#include <vector>

namespace solver {

using ClueList = std::vector<int>;

// Run lengths of every row (top to bottom) and every column (left to right).
struct Clues {
    std::vector<ClueList> rows;
    std::vector<ClueList> columns;

    int width() const { return static_cast<int>(columns.size()); }
    int height() const { return static_cast<int>(rows.size()); }
    bool operator==(const Clues&) const = default;
};

// A black-and-white picture, rows and columns counted from 0.
class Picture {
  public:
    Picture() = default;
    Picture(int width, int height)
        : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool filled(int row, int column) const { return cells_[index(row, column)] != 0; }
    void set(int row, int column, bool filled) { cells_[index(row, column)] = filled ? 1 : 0; }
    bool operator==(const Picture&) const = default;

  private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row * width_ + column);
    }
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> cells_;
};

// The run lengths of one line of cells.
ClueList runs_of(const std::vector<bool>& line);
Clues clues_of(const Picture& picture);
// Cells the clues of a list fill, and the least length of line they need.
int clue_sum(const ClueList& clues);
// The cells all row clues fill and all column clues fill: a picture needs the two alike.
long row_total(const Clues& clues);
long column_total(const Clues& clues);
int least_length(const ClueList& clues);

}  // namespace solver
