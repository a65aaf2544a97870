// What screen readers are told of the grid's squares: a table of 1408 cells,
// each named as its tooltip names it, the keyboard's cursor square the one
// with the focus.
#pragma once

namespace morvapaint {

// Lets Qt's accessibility describe every GridView so. Call it before the
// first grid is shown; calling it again does nothing.
void InstallGridAccessibility();

}  // namespace morvapaint
