#pragma once
// The screens are laid out for the fonts they were designed with ("MS Sans Serif" 8.25 by
// default, "Arial" for titles). Where those fonts are missing, metric-compatible ones stand in,
// so that captions fit their buttons as designed. "Comic Sans MS", which Linux lacks, would fall
// back to whatever the system picks (a calligraphic italic on Debian): Comic Neue, drawn after
// it and readable, stands in.

namespace miravel {

void installerPolices();

} // namespace miravel
