/* A plain C client of the engine library: it sees only engine/engine.h and links only
   libengine.so. Exits 0 when every check holds. */
#include "engine/engine.h"

#include <stdio.h>
#include <string.h>

/* Checks go on after a failure, so one run reports every check that does not hold. */
static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

/* The length leaves out the terminating zero byte, which is not part of the stream. */
static int32_t read_text(int32_t world, const char* text) {
  return read_world(world, (const uint8_t*)text, (int32_t)strlen(text));
}

int main(void) {
  int32_t worlds[10];
  int32_t i;
  /* A binary stream: magic, empty string, object 5 of type 1600 with one constant. */
  uint8_t binary[40];
  /* Both the write position and, once the stream is built, its length. */
  size_t n = 0;
  static const char header[] =
      "KVMX\n0000\n1\n1\n1\n1\n0\n0\n0\n0\n0\n0\n";
  char text[256];

  check(new_world() == 0, "no world before the engine starts");
  check(read_world(1, binary, 0) == 1100, "world calls before the start name no world");
  check(init_engine() == 0, "init_engine");

  for (i = 0; i < 10; ++i) {
    worlds[i] = new_world();
    check(worlds[i] == i + 1, "ten worlds, lowest slot first");
  }
  check(new_world() == 0, "an eleventh world is refused");
  check(free_world(worlds[3]) == 0, "free_world");
  check(new_world() == 4, "the freed slot is handed out again");
  /* The loop starts at 1 and so keeps worlds[0] for the reading checks below. It also frees handle
     4, which was handed out a second time. */
  for (i = 1; i < 10; ++i) check(free_world(worlds[i]) == 0, "free_world");
  check(free_world(worlds[1]) == 0 && clear_world(42) == 0 && unlock_world(-3) == 0,
        "releasing calls on no world answer 0");

  memcpy(binary, "JqqX", 4);
  n = 4;
  binary[n++] = 0; binary[n++] = 0;          /* empty string */
  binary[n++] = 5; binary[n++] = 0;          /* object id 5 */
  /* Numbers go in low byte first: 0x40, 0x06 is 0x0640 = 1600. */
  binary[n++] = 0x40; binary[n++] = 0x06;    /* type 1600 */
  binary[n++] = 1; binary[n++] = 0;          /* one value */
  binary[n++] = 1; binary[n++] = 0;          /* a constant */
  {
    long double two = 2.0L;
    /* An x87 long double has its value in the first ten bytes; the rest is padding and stays out
       of the stream. */
    memcpy(binary + n, &two, 10);
    n += 10;
  }
  binary[n++] = 0xFF; binary[n++] = 0xFF;    /* end marker */

  check(read_world(worlds[0], binary, (int32_t)n) == 0, "a binary stream reads");
  /* Six bytes are the four of the magic and the two of the empty string. */
  check(read_world(worlds[0], binary, 6) == 0, "the binary header alone reads");
  check(read_world(worlds[0], binary, 0) == 0, "an empty stream reads");
  /* Two bytes fewer removes just the end marker, so the object is left open. */
  check(read_world(worlds[0], binary, (int32_t)n - 2) == 1017, "a binary stream cut inside an object");
  /* Offset 8 is the low byte of the type, after 4 bytes of magic, 2 of string and 2 of id. The
     buffer stays changed, so the reads that need a good stream come before this. */
  binary[8] = 0x99; /* the type: 0x0699 */
  check(read_world(worlds[0], binary, (int32_t)n) == 1017, "an unknown binary record type");
  check(clear_world(worlds[0]) == 0, "clear_world");

  snprintf(text, sizeof text, "%s5 1600 2 3 2 1.5 \"t*2\" -1\n", header);
  check(read_text(worlds[0], text) == 0, "a text stream reads");
  snprintf(text, sizeof text, "%s5 1600 2 3 2 1.5 @ -1\n", header);
  check(read_text(worlds[0], text) == 1006, "a byte that starts no token");
  snprintf(text, sizeof text, "%s/* open", header);
  check(read_text(worlds[0], text) == 1009, "an unclosed comment");
  snprintf(text, sizeof text, "%s/* a /* b */", header);
  check(read_text(worlds[0], text) == 1016, "a nested comment");
  snprintf(text, sizeof text, "%s5 1600 7 1 0 -1", header);
  check(read_text(worlds[0], text) == 1015, "a body of an unknown form");
  /* The changed stream would give 1017 in a real world; 1100 shows that the handle is checked
     first. */
  check(read_world(99, binary, (int32_t)n) == 1100, "reading into no world");

  check(free_world(worlds[0]) == 0, "free_world");
  check(free_engine() == 0, "free_engine");
  check(new_world() == 0, "no world after the engine stops");
  if (failures == 0) printf("engine C client: all checks passed\n");
  /* An exit status commonly keeps only eight bits, so the raw count could turn 256 failures into a
     0. */
  return failures == 0 ? 0 : 1;
}
