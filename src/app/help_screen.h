// The help screen over the clue panel.
#pragma once

void help_screen();
