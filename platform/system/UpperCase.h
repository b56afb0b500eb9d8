#pragma once
// Upper-casing of UTF-16 text in place, one code unit for one code unit, so the length never
// changes: a unit whose capital needs more (such as the sharp s) or a surrogate stays as it is.
#include <cstdint>

// Upper-cases the first Length units of Buffer; returns the number of units processed.
// Any thread.
uint32_t CharUpperBuffW(char16_t* Buffer, uint32_t Length);
