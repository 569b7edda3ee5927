/* sgio-probe: sends one SCSI command through SG_IO, as often as asked, and
 * prints what came back and how long each took from user space, so that a
 * guest scenario can measure the real stack's limits and round trip
 * against the handler's own time. Data-out bytes are the DATA-BYTEs given,
 * then zeros; a data-in reply is not printed.
 *
 * Usage: sgio-probe DEVICE in|out|none LENGTH REPEAT CDB-BYTE... [-- DATA-BYTE...]
 * Prints one line per command:
 *   "errno 0 status 00 host 0000 driver 0000 resid 0 us 1450"
 * (errno nonzero: the ioctl itself failed, nothing else is printed), and
 * after several a last line "min-us N median-us N". Exit 0 when every
 * command ended with status GOOD, 1 otherwise, 2 on a usage error. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static long long NowMicroseconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static int Compare(const void* a, const void* b) {
  const long long x = *(const long long*)a, y = *(const long long*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  int cdbEnd = 5;
  while (cdbEnd < argc && strcmp(argv[cdbEnd], "--") != 0) ++cdbEnd;
  const int cdbLength = cdbEnd - 5;
  if (argc < 6 || cdbLength < 1 || cdbLength > 16) {
    fprintf(stderr, "usage: sgio-probe DEVICE in|out|none LENGTH REPEAT CDB-BYTE... [-- DATA-BYTE...]\n");
    return 2;
  }
  int direction;
  if (strcmp(argv[2], "in") == 0) {
    direction = SG_DXFER_FROM_DEV;
  } else if (strcmp(argv[2], "out") == 0) {
    direction = SG_DXFER_TO_DEV;
  } else if (strcmp(argv[2], "none") == 0) {
    direction = SG_DXFER_NONE;
  } else {
    fprintf(stderr, "sgio-probe: in, out or none, not %s\n", argv[2]);
    return 2;
  }
  const unsigned long length = strtoul(argv[3], NULL, 0);
  const int repeat = atoi(argv[4]);
  if (repeat < 1 || repeat > 10000) {
    fprintf(stderr, "sgio-probe: REPEAT from 1 to 10000\n");
    return 2;
  }
  unsigned char cdb[16];
  for (int i = 0; i < cdbLength; ++i) cdb[i] = (unsigned char)strtoul(argv[5 + i], NULL, 16);

  unsigned char* data = length != 0 ? calloc(1, length) : NULL;
  if (length != 0 && data == NULL) {
    fprintf(stderr, "sgio-probe: no memory for %lu bytes\n", length);
    return 2;
  }
  for (int i = cdbEnd + 1; i < argc; ++i) {
    const unsigned long at = (unsigned long)(i - cdbEnd - 1);
    if (at >= length) {
      fprintf(stderr, "sgio-probe: more data bytes than LENGTH\n");
      return 2;
    }
    data[at] = (unsigned char)strtoul(argv[i], NULL, 16);
  }
  long long* times = calloc((size_t)repeat, sizeof *times);
  const int fd = open(argv[1], O_RDWR | O_NONBLOCK);
  if (fd < 0 || times == NULL) {
    printf("errno %d open\n", errno);
    return 1;
  }
  int good = 1;
  for (int n = 0; n < repeat; ++n) {
    unsigned char sense[32] = {0};
    sg_io_hdr_t io;
    memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.dxfer_direction = direction;
    io.cmd_len = (unsigned char)cdbLength;
    io.cmdp = cdb;
    io.dxfer_len = (unsigned int)length;
    io.dxferp = data;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 20000;
    const long long started = NowMicroseconds();
    const int result = ioctl(fd, SG_IO, &io);
    times[n] = NowMicroseconds() - started;
    if (result < 0) {
      printf("errno %d\n", errno);
      good = 0;
      continue;
    }
    printf("errno 0 status %02X host %04X driver %04X resid %d us %lld\n", io.status,
           io.host_status, io.driver_status, io.resid, times[n]);
    if (io.status != 0 || io.host_status != 0 || io.driver_status != 0) good = 0;
  }
  if (repeat > 1) {
    qsort(times, (size_t)repeat, sizeof *times, Compare);
    printf("min-us %lld median-us %lld\n", times[0], times[repeat / 2]);
  }
  close(fd);
  free(times);
  free(data);
  return good ? 0 : 1;
}
