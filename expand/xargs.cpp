/*
 * Builds a growing array of string pointers: arg_init must come first, the appends fill it, and
 * arg_finish closes it, with all its memory coming from two wrappers that exit through xargs_fatal
 * on failure.
 */
#include "expand/xargs.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace sumi {

void arg_init(arg_vector* vector) {
  vector->count = 0;
  vector->capacity = ARG_VECTOR_STEP;
  vector->entry =
      static_cast<char**>(xargs_alloc(vector->capacity * sizeof(char*)));
}

void arg_append(arg_vector* vector, char* owned) {
  // Stored before the capacity check, so a slot stays free behind the last entry for the null: the
  // 128th append brings count to 128 and grows the array to 256 at once.
  vector->entry[vector->count++] = owned;
  if (vector->count == vector->capacity) {
    vector->capacity += ARG_VECTOR_STEP;
    vector->entry = static_cast<char**>(
        xargs_realloc(vector->entry, vector->capacity * sizeof(char*)));
  }
}

void arg_append_copy(arg_vector* vector, const char* s, size_t len) {
  char* copy = static_cast<char*>(xargs_alloc(len + 1));
  memcpy(copy, s, len);
  copy[len] = 0;
  arg_append(vector, copy);
}

void arg_finish(arg_vector* vector) {
  vector->entry[vector->count] = nullptr;
  vector->capacity = vector->count + 1;
  vector->entry = static_cast<char**>(
      xargs_realloc(vector->entry, vector->capacity * sizeof(char*)));
}

void* xargs_alloc(size_t size) {
  // malloc(0) may return null, which the check below would take for exhausted memory.
  void* block = malloc(size ? size : 1);
  if (!block) xargs_fatal("not enought mem\r\n");
  return block;
}

void* xargs_realloc(void* block, size_t size) {
  block = realloc(block, size ? size : 1);
  if (!block) xargs_fatal("not enought mem\r\n");
  return block;
}

void xargs_fatal(const char* message) {
  static const char prefix[] = "xargs: ";
  // The size leaves out the terminating NUL, so 7 bytes are written.
  platform_write(2, prefix, sizeof prefix - 1);
  platform_write(2, message, strlen(message));
  exit(1);
}

}  // namespace sumi
