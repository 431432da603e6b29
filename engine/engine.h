/* The engine library's interface: twelve functions, callable from C and C++.
   Handles and results are int32_t; reals are long double (x87 80-bit);
   byte blocks hold 10-byte little-endian images of those reals. */
#ifndef SK_ENGINE_H
#define SK_ENGINE_H

#include <stdint.h>

#if defined(SK_ENGINE_BUILD)
#define SK_ENGINE_API __attribute__((visibility("default")))
#else
#define SK_ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Progress and abort callback: *answer arrives as 0; set it nonzero to stop the run. */
typedef void (*engine_progress_fn)(int32_t* answer, long double* low, long double* current,
                                   long double* high);

/* Computes the next frame into the history block. `unused` is never called. */
SK_ENGINE_API int32_t run_world(int32_t world, const uint8_t* inputs, uint8_t* history,
                                int32_t history_size, void* unused, engine_progress_fn progress);
/* Prepares the world and restores it from the last frame of the history block. */
SK_ENGINE_API int32_t load_hist(int32_t world, uint8_t* history);
/* Reads a record stream (binary or text form) into the world. */
SK_ENGINE_API int32_t read_world(int32_t world, const uint8_t* stream, int32_t length);
SK_ENGINE_API int32_t unlock_world(int32_t world);
SK_ENGINE_API int32_t clear_world(int32_t world);
SK_ENGINE_API int32_t free_world(int32_t world);
/* A world handle 1 to 10, or 0 when none is free. */
SK_ENGINE_API int32_t new_world(void);
SK_ENGINE_API int32_t init_engine(void);
SK_ENGINE_API int32_t free_engine(void);
/* Compiles one formula. The text is lower-cased in place. For a literal *code_length is 0,
   *code is null and *value holds it; otherwise *code points into the engine's one code buffer
   until the next compilation. */
SK_ENGINE_API int32_t parse_equation(char* text, int32_t* value_type, int8_t unit[8],
                                     long double* value, int32_t* code_length,
                                     const uint8_t** code);
/* points: count records of 20 bytes (x then y, 10-byte images); cofm comes back the same way. */
SK_ENGINE_API int32_t area_cofm(const uint8_t* points, int32_t count, long double* area,
                                long double* moment, uint8_t cofm[20]);
SK_ENGINE_API int32_t suggest_external_dt(long double span, int32_t flag, long double c,
                                          long double unused1, long double unused2,
                                          long double* step, long double* accuracy);

#ifdef __cplusplus
}
#endif

#endif
