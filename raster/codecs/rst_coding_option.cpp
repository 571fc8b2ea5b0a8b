// Cloning of the bilevel coding options.
#include "raster/codecs/rst_coding_option.h"

// Each option passes its own concrete type to the shared template, so the copy keeps the fields of
// the derived class.
RstCodingOption* RstMHOption::clone() const { return rst_clone_option(*this, rst_where<kReport, "clone()">); }

RstCodingOption* RstMROption::clone() const { return rst_clone_option(*this, rst_where<kReport, "clone()">); }

RstCodingOption* RstMMROption::clone() const { return rst_clone_option(*this, rst_where<kReport, "clone()">); }
