// Cloning of the JBIG coding options.
#include "raster/codecs/jbig/rst_jbig_option.h"

RstCodingOption* RstEncodeJBIGT85Option::clone() const {
  return rst_clone_option(*this, rst_where<kReport, "clone()">);
}

RstCodingOption* RstEncodeJBIGT43Option::clone() const {
  return rst_clone_option(*this, rst_where<kReport, "clone()">);
}
