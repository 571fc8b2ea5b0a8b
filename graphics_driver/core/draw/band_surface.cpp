// The band surface's drawing state (see band_surface.h).
#include "graphics_driver/core/draw/band_surface.h"
#include "graphics_driver/job_output/band_sink.h"

// Stores the raster operation and the pattern index in the stream's band surface, where each stays
// until the next call overwrites it; 'n' with 'o' gives polarity 1 and operation 1.
int SetRasterOp(JobOutputStream* stream, char polarity, char operation) {
  BandSurface* s = StreamBandSurface(stream);
  s->ropPolarity = polarity == 'n' ? 1 : 2;
  switch (operation) {
    case 'o': s->ropOperation = 1; break;
    case 'a': s->ropOperation = 2; break;
    case 'e': s->ropOperation = 3; break;
    default: s->ropOperation = 4; break;
  }
  return 1;
}

int SetDrawImageKind(JobOutputStream* stream, uint32_t kind) {
  StreamBandSurface(stream)->imageKind = kind;
  return 1;
}
