// The bump-map part's two loops over the whole 256 x 256 surface, each in a fast form (eight
// bytes at a time in vector lanes) and its plain form (one byte at a time, as the steps are
// stated), which the tests hold the fast form against. Byte (x, y) of a surface is at
// 256 * y + x; every address wraps at 65,536, so the surface wraps both ways.
#pragma once
#include <cstdint>

namespace parts::bump {

// Blurs the surface in place and lowers it by one level: byte pairs k, k + 1 for k = 0, 2,
// ... 65,532 in increasing order, each from the four neighbours as they are at that moment.
void smoothSurface(uint8_t* surface);
void smoothSurfacePlain(uint8_t* surface);

// The lit relief: bumpTexture[a] = 128 - (dx + dy) div 2 for the light at (lightX, lightY),
// with the slopes of the height map bending the distances.
void lightRelief(const uint8_t* heightMap, int lightX, int lightY, uint8_t* bumpTexture);
void lightReliefPlain(const uint8_t* heightMap, int lightX, int lightY, uint8_t* bumpTexture);

}  // namespace parts::bump
