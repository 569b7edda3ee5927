/* The few C runtime routines that the compiler and the virtual drive expect
 * and that a driver linked without any runtime lacks. Byte loops: the
 * driver moves at most a few hundred kilobytes per request. */
#include <stddef.h>

void* memcpy(void* to, const void* from, size_t length) {
  unsigned char* t = (unsigned char*)to;
  const unsigned char* f = (const unsigned char*)from;
  while (length-- != 0) *t++ = *f++;
  return to;
}

void* memmove(void* to, const void* from, size_t length) {
  unsigned char* t = (unsigned char*)to;
  const unsigned char* f = (const unsigned char*)from;
  if (t < f) {
    while (length-- != 0) *t++ = *f++;
  } else {
    while (length-- != 0) t[length] = f[length];
  }
  return to;
}

void* memset(void* to, int value, size_t length) {
  unsigned char* t = (unsigned char*)to;
  while (length-- != 0) *t++ = (unsigned char)value;
  return to;
}

int memcmp(const void* a, const void* b, size_t length) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  for (; length != 0; --length, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}
