/*
 * Chooses the conversion by the cell's kind; a lead half converts both bytes together, so its
 * trail half must add nothing.
 */
#include "host/sjis_text.h"

namespace host {

std::string cell_utf8(const platform::TextCell& cell) {
    switch (cell.kind) {
        case platform::CellKind::lead_half:
            return shift_jis::double_to_utf8(cell.byte1, cell.byte2);
        case platform::CellKind::trail_half:
            return {};
        case platform::CellKind::single:
            break;
    }
    return shift_jis::single_to_utf8(cell.byte1);
}

}  // namespace host
