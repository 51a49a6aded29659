#pragma once
// The screens are laid out for the fonts they were designed with ("MS Sans Serif" 8.25 by
// default, "Arial" for titles). Where those fonts are missing, metric-compatible ones stand in,
// so that captions fit their buttons as designed.

namespace miravel {

void installerPolices();

} // namespace miravel
