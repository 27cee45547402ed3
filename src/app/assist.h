// The comforts a player may ask for (Settings::assist), none of them the original's: undo and
// redo of the board's changes, a note while the board matches every clue, a note when W has
// saved the game, a hint that says why (H) and the wrong marks shown (E). Without the setting
// every procedure here does nothing.
#pragma once

#include <cstdint>

// A game begins: the history is emptied, and the solved note shown if the board is solved.
void assist_game_start();
// After a key changed the board: the change joins the history (redo is dropped), and the
// solved note follows the board.
void assist_board_changed();
// Carries out a key of the comforts (U, R, CTRL+Z, CTRL+Y, H, E; the redrawn cells included,
// the cursor moved by a hint); false when the key is none of them or the comforts are off.
// Any key wipes the message of a hint or of the errors.
bool assist_key(uint16_t key);
// W has written the game: says so for about a second.
void assist_saved();
// Whether every row's and every column's runs of filled cells are its clues.
bool board_solved();
