#ifndef MORVANE_SIDCHIP_H
#define MORVANE_SIDCHIP_H
/* The SID chip emulation's flat interface over an opaque handle. No exception crosses it: failures
 * come back as status codes or fallback values. A handle belongs to one thread at a time; different
 * handles may run on different threads. The shared tables are built once and then only read. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sid_chip sid_chip;

/* Life cycle and setup (not on the audio thread: these allocate). */
/* An 8580 with DAC leakage 1.0 and 5-bit dither, no sampling yet. Null when memory runs out.
 * A model's filter tables are built once per process, by the first sid_set_chip_model of that
 * model (or the first clock of a chip given it by sid_use_chip_model, or never given one); a chip
 * whose tables cannot be built clocks no samples. */
sid_chip* sid_create(void);
void sid_destroy(sid_chip* chip);                          /* null does nothing */
void sid_set_chip_model(sid_chip* chip, int model);        /* 1: 6581, anything else: 8580 */
/* As sid_set_chip_model without taking the model's filter tables: the chip's first sid_clock (or
 * sid_clock_wavtap, sid_filter_probe) takes them, waiting for a build under way. Writes, settings
 * and sid_clock_silent work meanwhile and give the same samples as after sid_set_chip_model. */
void sid_use_chip_model(sid_chip* chip, int model);
int sid_chip_model(const sid_chip* chip);                  /* 1: 6581, 2: 8580 [2 for null] */
void sid_set_dac_flag(sid_chip* chip, int flag);           /* leakage 1.0 when non-zero, else 0.0 */
void sid_set_noise_bits(sid_chip* chip, int bits);         /* 1 .. 8; other values change nothing */
/* resample non-zero: two-pass sinc, zero: zero-order. 0 on success, 1 when refused. */
int sid_set_sampling(sid_chip* chip, double clock_hz, double rate_hz, int resample);
void sid_reset(sid_chip* chip);

/* Clocking and registers (audio thread: allocate nothing, never block). */
void sid_write(sid_chip* chip, int reg, int value);        /* registers 0 .. 24, low 8 bits of value */
/* Runs the cycles; writes at most `capacity` samples and returns how many it wrote. */
int sid_clock(sid_chip* chip, int cycles, int16_t* samples, int capacity);
/* As sid_clock without a capacity, also writing voice's waveform tap at each sample's index.
 * Refuses (returns 0, clocks nothing) a voice outside 0 .. 2 or a null buffer. */
int sid_clock_wavtap(sid_chip* chip, int cycles, int16_t* samples, int16_t* tap, int voice);
void sid_clock_silent(sid_chip* chip, int cycles);         /* oscillators and envelopes only */

/* Per-voice readers; a voice outside 0 .. 2 gives the fallback in brackets. */
uint8_t sid_voice_env3(const sid_chip* chip, int voice);         /* [0] */
int sid_voice_env_state(const sid_chip* chip, int voice);        /* 0 attack, 1 decay-sustain, 2 release [0] */
uint8_t sid_voice_sustain(const sid_chip* chip, int voice);      /* sustain nibble * 17 [0] */
uint32_t sid_voice_noise_lfsr(const sid_chip* chip, int voice);  /* 23 bits, stored order [0x7FFFFF] */
uint32_t sid_voice_accumulator(const sid_chip* chip, int voice); /* 24 bits [0] */
float sid_voice_level(const sid_chip* chip, int voice);          /* envelope DAC * waveform DAC [0.0] */
void sid_voice_env_reset(sid_chip* chip, int voice);             /* restarts the rate counter */

/* A model's filter tables (any thread; model 1: 6581, anything else: 8580). Whether they are built;
 * builds them on the calling thread, or waits for the build under way, 0 on success and 1 when they
 * cannot be built; starts their build on a thread of its own at the lowest priority and returns at
 * once (once per model, nothing when they exist; the thread ends with the build). */
int sid_model_ready(int model);
int sid_prepare_model(int model);
void sid_prepare_model_in_background(int model);
/* How many table builds the calling thread ran or waited for. */
unsigned sid_model_builds_on_this_thread(void);

/* Stand-alone look-ups (any thread). */
void sid_dac_table(int model, int flag, float out[256]);
void sid_filter_curve(uint16_t out[2048]);
uint16_t sid_combined_wave(int model, int waveform, uint32_t accumulator, uint32_t pulse_width);
/* Each input in turn is the filter's external input for one filter step; outputs the filter's output. */
void sid_filter_probe(sid_chip* chip, const int16_t* inputs, uint16_t* outputs, int count);

#ifdef __cplusplus
}
#endif

#endif
