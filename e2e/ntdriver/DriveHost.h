/* The seam between the kernel glue of the test-only Wine device driver
 * (Driver.c, written in C against the DDK headers) and its C++ side
 * (DriveHost.cpp: the virtual drive and the pass-through device). Plain C
 * types only, so both languages read it; the glue owns files, registry,
 * locks and the caller's address space, the C++ side owns the drive. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How a fresh drive starts; used only when no saved state is taken.
 * revision and tag: empty for the drive model's own defaults; level and
 * powerOnAttentions: negative for the defaults. */
typedef struct QkHostSettings {
  uint32_t transferLimit;
  char revision[5];
  char tag[3];
  int32_t level;
  int32_t powerOnAttentions;
} QkHostSettings;

/* Copies between the caller's address space and the driver: nonzero when all
 * length bytes were moved. */
typedef int (*QkReadFunction)(void* context, uint32_t address, void* to, uint32_t length);
typedef int (*QkWriteFunction)(void* context, uint32_t address, const void* from, uint32_t length);

typedef struct QkCaller {
  uint32_t id; /* the calling process */
  void* context;
  QkReadFunction read;
  QkWriteFunction write;
} QkCaller;

enum {
  QK_SUCCESS = 0,
  QK_INVALID_PARAMETER,
  QK_BUFFER_TOO_SMALL,
  QK_INVALID_USER_BUFFER,
  QK_TIMEOUT,
  QK_NOT_SUPPORTED
};

#define QK_LINE_CAPACITY 256

typedef struct QkReply {
  int outcome;          /* QK_... */
  uint32_t information; /* bytes of the system buffer returned */
  char line[QK_LINE_CAPACITY]; /* the log lines of the request, separated by \n */
  uint32_t lineLength;
} QkReply;

/* The buffer the glue reads a saved state file into before QkHostStart. */
uint8_t* QkHostStateBuffer(uint32_t* capacity);

/* Builds the drive: from the first loadedLength bytes of the state buffer
 * when they are a state the drive wrote (returns 1), else fresh from the
 * settings (returns 0). Describes the start in *reply's line. */
int QkHostStart(const QkHostSettings* settings, uint32_t loadedLength, QkReply* reply);

/* One device control, under the glue's lock. */
void QkHostDeviceControl(uint32_t code, uint8_t* buffer, uint32_t inLength, uint32_t outLength,
                         const QkCaller* caller, uint64_t unixMilliseconds, QkReply* reply);

/* The drive's state when it differs from the one last reported written, else
 * null. QkHostStateWritten confirms that the glue stored it. */
const uint8_t* QkHostStateToSave(uint32_t* length);
void QkHostStateWritten(void);

#ifdef __cplusplus
}
#endif
