/* The caller's end of a telnet line for the benchmarks: relays between the
 * line (a connected socket, descriptor LINE) and a program it starts on a
 * socket pair (a receiver such as rz), as a caller's telnet client does.
 * From the line, IAC IAC becomes 0xFF and every other command, negotiation
 * and subnegotiation is dropped (the door's negotiation is answered before
 * this starts); towards the line, 0xFF is doubled. With --raw the bytes
 * pass unchanged both ways, for a sender that speaks no telnet, so that a
 * direct transfer goes through the same relay as one through the door.
 *
 * Blocks move as large as the sockets hand them, with memchr between the
 * 0xFF bytes, so that this end is never what holds a transfer back. It
 * ends, with the program's exit status, once the program has ended and
 * closed its end.
 *
 *   telnet_caller [--raw] LINE PROGRAM [ARGUMENT...]
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

enum { BlockSize = 1 << 17 };
enum { Iac = 0xFF, Sb = 250, Se = 240, Will = 251, Dont = 254 };
enum Scan { Data, Command, Option, SubData, SubCommand };

struct Buffer {
    unsigned char bytes[2 * BlockSize];
    size_t head, tail;
};

static struct Buffer toProgram, toLine;
static enum Scan scan = Data;

static void Fail(const char* what) {
    perror(what);
    exit(2);
}

/* Appends the caller's data in the line's bytes to toProgram. */
static void Decode(const unsigned char* in, size_t count) {
    unsigned char* out = toProgram.bytes + toProgram.tail;
    const unsigned char* end = in + count;
    while (in < end) {
        if (scan == Data) {
            const unsigned char* iac = memchr(in, Iac, (size_t)(end - in));
            const size_t plain = (size_t)((iac != NULL ? iac : end) - in);
            memcpy(out, in, plain);
            out += plain;
            in += plain;
            if (iac == NULL) {
                break;
            }
            ++in;
            scan = Command;
            continue;
        }
        const unsigned char byte = *in++;
        switch (scan) {
            case Command:
                if (byte == Iac) {
                    *out++ = Iac;
                    scan = Data;
                } else if (byte == Sb) {
                    scan = SubData;
                } else if (byte >= Will && byte <= Dont) {
                    scan = Option;
                } else {
                    scan = Data;
                }
                break;
            case Option:
                scan = Data;
                break;
            case SubData:
                if (byte == Iac) {
                    scan = SubCommand;
                }
                break;
            case SubCommand:
                scan = byte == Se ? Data : SubData;
                break;
            case Data:
                break;
        }
    }
    toProgram.tail = (size_t)(out - toProgram.bytes);
}

/* Appends the program's bytes to toLine with 0xFF doubled. */
static void Encode(const unsigned char* in, size_t count) {
    unsigned char* out = toLine.bytes + toLine.tail;
    const unsigned char* end = in + count;
    while (in < end) {
        const unsigned char* iac = memchr(in, Iac, (size_t)(end - in));
        const size_t plain = (size_t)((iac != NULL ? iac + 1 : end) - in);
        memcpy(out, in, plain);
        out += plain;
        in += plain;
        if (iac != NULL) {
            *out++ = Iac;
        }
    }
    toLine.tail = (size_t)(out - toLine.bytes);
}

/* Whether a block read now fits behind what waits in the buffer, doubled
 * when it is to be encoded; what waits moves to the front first. */
static int Room(struct Buffer* buffer, int doubled) {
    if (buffer->head > 0) {
        memmove(buffer->bytes, buffer->bytes + buffer->head, buffer->tail - buffer->head);
        buffer->tail -= buffer->head;
        buffer->head = 0;
    }
    return buffer->tail + (doubled ? 2 : 1) * BlockSize <= sizeof buffer->bytes;
}

/* Reads one block from `from` for `into` (through the coder unless raw);
 * 0 at end of file. Only called when Room says it fits. */
static ssize_t Take(int from, struct Buffer* into, int raw,
                    void (*code)(const unsigned char*, size_t)) {
    static unsigned char block[BlockSize];
    if (raw) {
        const ssize_t count = read(from, into->bytes + into->tail, BlockSize);
        if (count > 0) {
            into->tail += (size_t)count;
        }
        return count;
    }
    const ssize_t count = read(from, block, BlockSize);
    if (count > 0) {
        code(block, (size_t)count);
    }
    return count;
}

/* Writes what waits in the buffer as far as `to` takes it now. */
static void Give(int to, struct Buffer* from) {
    while (from->head < from->tail) {
        const ssize_t count = write(to, from->bytes + from->head, from->tail - from->head);
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                return;
            }
            Fail("write");
        }
        from->head += (size_t)count;
    }
}

int main(int argc, char** argv) {
    int first = 1;
    const int raw = argc > 1 && strcmp(argv[1], "--raw") == 0;
    first += raw;
    if (argc < first + 2) {
        fprintf(stderr, "usage: telnet_caller [--raw] LINE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const int line = atoi(argv[first]);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        Fail("socketpair");
    }
    const pid_t program = fork();
    if (program < 0) {
        Fail("fork");
    }
    if (program == 0) {
        dup2(ends[1], 0);
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        close(line);
        execvp(argv[first + 1], argv + first + 1);
        _exit(127);
    }
    close(ends[1]);
    const int local = ends[0];
    fcntl(line, F_SETFL, fcntl(line, F_GETFL) | O_NONBLOCK);
    fcntl(local, F_SETFL, fcntl(local, F_GETFL) | O_NONBLOCK);
    int lineOpen = 1;
    for (;;) {
        const int readLine = lineOpen && Room(&toProgram, 0);
        const int readLocal = Room(&toLine, !raw);
        struct pollfd polled[2] = {
            {line, (short)((readLine ? POLLIN : 0) | (toLine.tail ? POLLOUT : 0)), 0},
            {local, (short)((readLocal ? POLLIN : 0) | (toProgram.tail ? POLLOUT : 0)), 0},
        };
        if (poll(polled, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("poll");
        }
        if (polled[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (readLine) {
                const ssize_t count = Take(line, &toProgram, raw, Decode);
                if (count == 0) {
                    lineOpen = 0;
                    shutdown(local, SHUT_WR);
                } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
                    lineOpen = 0;
                }
            }
        }
        if (polled[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (readLocal) {
                const ssize_t count = Take(local, &toLine, raw, Encode);
                if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
                    break; /* the program has ended */
                }
            }
        }
        Give(line, &toLine);
        Give(local, &toProgram);
    }
    /* What the program wrote last still goes to the line. */
    fcntl(line, F_SETFL, fcntl(line, F_GETFL) & ~O_NONBLOCK);
    Give(line, &toLine);
    int status = 0;
    if (waitpid(program, &status, 0) < 0) {
        Fail("waitpid");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
