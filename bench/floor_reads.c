/* The floor under the structure reader: the same chunk-header reads made as bare as
 * they can be, to time quellor-cli inspect against.
 *
 *   floor_reads walk FILE [OFFSETS]   one pread per chunk header, each offset found from
 *                                     the header before it (the RIFFs, their lists, movi
 *                                     and rec lists entered); writes the offsets read, as
 *                                     8-byte little-endian numbers, to OFFSETS when given
 *   floor_reads pread FILE OFFSETS [SPAN]
 *                                     the same headers, one pread each, from the list
 *   floor_reads batched FILE OFFSETS [SPAN [BATCH]]
 *                                     the same reads through io_uring, BATCH of them
 *                                     (default 64) submitted and reaped together
 *
 * With SPAN (default 0), headers that end within SPAN bytes of where a read starts
 * share that read, as the reader merges neighbours.
 *
 * Each prints how many headers it read and a checksum of the bytes read, the same for
 * pread and batched given the same list and SPAN. The reader reads these headers and
 * the indexes besides (a few large reads). No damage is handled: the files are well
 * formed. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <liburing.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kHeader = 12 };

static uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static int is(const unsigned char* p, const char* id) { return memcmp(p, id, 4) == 0; }

static void die(const char* what) {
    perror(what);
    exit(1);
}

static uint64_t sum(uint64_t total, const unsigned char* h) {
    for (int i = 0; i < 8; ++i) total = total * 31 + h[i];
    return total;
}

static int walk(const char* path, const char* out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(path);
    struct stat st;
    if (fstat(fd, &st) != 0) die("fstat");
    FILE* list = out != NULL ? fopen(out, "wb") : NULL;
    if (out != NULL && list == NULL) die(out);
    const uint64_t size = (uint64_t)st.st_size;
    uint64_t pos = 0, count = 0, total = 0;
    /* The end of each list the walk is inside; chunks past it belong to the parent. */
    uint64_t ends[8];
    int depth = 0;
    unsigned char h[kHeader];
    while (pos + 8 <= size) {
        while (depth > 0 && pos >= ends[depth - 1]) --depth;
        if (pread(fd, h, kHeader, (off_t)pos) < 8) die("pread");
        ++count;
        total = sum(total, h);
        if (list != NULL && fwrite(&pos, sizeof pos, 1, list) != 1) die("fwrite");
        const uint64_t chunkEnd = pos + 8 + le32(h + 4) + (le32(h + 4) & 1u);
        const int enter = is(h, "RIFF") || (is(h, "LIST") && (is(h + 8, "movi") || is(h + 8, "rec ")));
        if (enter && depth < 8) {
            ends[depth++] = chunkEnd;
            pos += 12;
        } else {
            pos = chunkEnd;
        }
    }
    if (list != NULL && fclose(list) != 0) die(out);
    close(fd);
    printf("%llu headers, checksum %016llx\n", (unsigned long long)count, (unsigned long long)total);
    return 0;
}

struct Read {
    uint64_t offset;
    uint32_t length;
    uint32_t headers; /* how many chunk headers it covers */
};

/* The offsets listed in PATH, as reads: each header alone, or with SPAN its neighbours
 * too where they end within SPAN bytes of the read's start. */
static struct Read* readList(const char* path, uint64_t span, size_t* count) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) die(path);
    if (fseek(f, 0, SEEK_END) != 0) die("fseek");
    const long bytes = ftell(f);
    rewind(f);
    const size_t n = (size_t)bytes / sizeof(uint64_t);
    uint64_t* offsets = malloc(n * sizeof(uint64_t) + 1);
    struct Read* reads = malloc(n * sizeof(struct Read) + 1);
    if (offsets == NULL || reads == NULL || fread(offsets, sizeof(uint64_t), n, f) != n) die("fread");
    fclose(f);
    size_t r = 0;
    for (size_t i = 0; i < n; ++i) {
        if (r > 0 && offsets[i] + kHeader - reads[r - 1].offset <= span) {
            reads[r - 1].length = (uint32_t)(offsets[i] + kHeader - reads[r - 1].offset);
            ++reads[r - 1].headers;
            continue;
        }
        reads[r++] = (struct Read){offsets[i], kHeader, 1};
    }
    free(offsets);
    *count = r;
    return reads;
}

static uint64_t sumRead(uint64_t total, const unsigned char* bytes, const struct Read* read) {
    /* Only the first header's bytes: enough to see that the same places were read. */
    (void)read;
    return sum(total, bytes);
}

static void report(size_t reads, uint64_t headers, uint64_t total) {
    printf("%llu headers in %zu reads, checksum %016llx\n", (unsigned long long)headers, reads,
           (unsigned long long)total);
}

static int plain(const char* path, const char* offsetsPath, uint64_t span) {
    size_t count = 0;
    struct Read* reads = readList(offsetsPath, span, &count);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(path);
    unsigned char* buffer = malloc(span + kHeader);
    if (buffer == NULL) die("malloc");
    uint64_t total = 0, headers = 0;
    for (size_t i = 0; i < count; ++i) {
        if (pread(fd, buffer, reads[i].length, (off_t)reads[i].offset) < 8) die("pread");
        total = sumRead(total, buffer, &reads[i]);
        headers += reads[i].headers;
    }
    close(fd);
    free(buffer);
    free(reads);
    report(count, headers, total);
    return 0;
}

static int batched(const char* path, const char* offsetsPath, uint64_t span, unsigned batch) {
    size_t count = 0;
    struct Read* reads = readList(offsetsPath, span, &count);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(path);
    struct io_uring ring;
    const int rc = io_uring_queue_init(batch, &ring, 0);
    if (rc < 0) {
        fprintf(stderr, "io_uring_queue_init: %s\n", strerror(-rc));
        return 1;
    }
    const size_t slot = span + kHeader;
    unsigned char* buffers = malloc((size_t)batch * slot);
    if (buffers == NULL) die("malloc");
    uint64_t total = 0, headers = 0;
    for (size_t first = 0; first < count; first += batch) {
        const unsigned n = count - first < batch ? (unsigned)(count - first) : batch;
        for (unsigned i = 0; i < n; ++i) {
            struct io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            io_uring_prep_read(sqe, fd, buffers + i * slot, reads[first + i].length, reads[first + i].offset);
            io_uring_sqe_set_data64(sqe, i);
        }
        if (io_uring_submit_and_wait(&ring, n) < 0) die("io_uring_submit_and_wait");
        for (unsigned done = 0; done < n; ++done) {
            struct io_uring_cqe* cqe;
            if (io_uring_wait_cqe(&ring, &cqe) < 0) die("io_uring_wait_cqe");
            if (cqe->res < 8) {
                fprintf(stderr, "a read gave %d\n", cqe->res);
                return 1;
            }
            io_uring_cqe_seen(&ring, cqe);
        }
        /* In the order of the offsets, as the walk met them. */
        for (unsigned i = 0; i < n; ++i) {
            total = sumRead(total, buffers + i * slot, &reads[first + i]);
            headers += reads[first + i].headers;
        }
    }
    io_uring_queue_exit(&ring);
    close(fd);
    free(buffers);
    free(reads);
    report(count, headers, total);
    return 0;
}

static uint64_t number(const char* text, uint64_t lowest, uint64_t highest) {
    char* end = NULL;
    const unsigned long long value = strtoull(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < lowest || value > highest) {
        fprintf(stderr, "%s: not a number from %llu to %llu\n", text, (unsigned long long)lowest,
                (unsigned long long)highest);
        exit(2);
    }
    return value;
}

int main(int argc, char** argv) {
    if (argc >= 3 && argc <= 4 && strcmp(argv[1], "walk") == 0) return walk(argv[2], argc == 4 ? argv[3] : NULL);
    const uint64_t span = argc >= 5 ? number(argv[4], 0, 1 << 20) : 0;
    if ((argc == 4 || argc == 5) && strcmp(argv[1], "pread") == 0) return plain(argv[2], argv[3], span);
    if (argc >= 4 && argc <= 6 && strcmp(argv[1], "batched") == 0) {
        return batched(argv[2], argv[3], span, argc == 6 ? (unsigned)number(argv[5], 1, 4096) : 64);
    }
    fputs("usage: floor_reads walk FILE [OFFSETS] | pread FILE OFFSETS [SPAN] | batched FILE OFFSETS [SPAN [BATCH]]\n",
          stderr);
    return 2;
}
