/* A folder seen through FUSE with a fixed delay on every request: a network
 * share on this machine. Usage:
 *   km5_slowfs <source folder> <mount point> <delay in microseconds> [FUSE options]
 * It runs in the foreground until unmounted (fusermount3 -u) or signalled.
 * It lists and reads the source folder (read-only) and (unless asked) never caches for the
 * kernel, so every lookup, open, read and close is a request that waits, as
 * on a share. With "-o max_reply=N" a read reply carries at most N bytes;
 * with "-o direct_io" as well, a read call then gives at most N bytes, as
 * network file systems may. With "-o cache=S" the kernel keeps names and
 * attributes for S seconds, as a share's client does: a file that grows at
 * the source meanwhile still shows its old size there. Needs /dev/fuse (and
 * root, or fusermount3). */
#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)
#include <fuse3/fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char *source;
static long delay_us;
/* Options of its own, taken from the FUSE options. */
static struct {
    unsigned max_reply; /* 0: as many bytes as asked for */
    int direct_io;      /* every read call goes to the file system */
    unsigned cache_s;   /* how long the kernel keeps names and attributes */
} own;

/* Requests served, by kind, and the most served at once: printed on exit. */
enum { GETATTR, READDIR, OPEN, READ, FLUSH, RELEASE, KINDS };
static const char *const kind_names[KINDS] = {"getattr", "readdir", "open",
                                              "read",    "flush",   "release"};
static atomic_long served[KINDS];
static atomic_int in_flight, most_in_flight;

static void wait_round_trip(int kind) {
    atomic_fetch_add(&served[kind], 1);
    int now = atomic_fetch_add(&in_flight, 1) + 1;
    int most = atomic_load(&most_in_flight);
    while (now > most && !atomic_compare_exchange_weak(&most_in_flight, &most, now)) {
    }
    struct timespec t = {delay_us / 1000000, (delay_us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
    atomic_fetch_sub(&in_flight, 1);
}

static void print_requests(void) {
    fprintf(stderr, "km5_slowfs requests:");
    for (int k = 0; k < KINDS; ++k)
        fprintf(stderr, " %s %ld", kind_names[k], atomic_load(&served[k]));
    fprintf(stderr, "; at most %d at once\n", atomic_load(&most_in_flight));
}

static int source_path(char *out, const char *path) {
    int n = snprintf(out, PATH_MAX, "%s%s", source, path);
    return n < 0 || n >= PATH_MAX ? -ENAMETOOLONG : 0;
}

static void *slow_init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
    /* Lookups in one folder should run side by side, as on a share; this
     * libfuse (3.14) does not pass the wish on to the kernel, which then
     * serves lookups of names it has not met yet one at a time. */
    conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    cfg->entry_timeout = own.cache_s;
    cfg->attr_timeout = own.cache_s;
    cfg->negative_timeout = 0;
    cfg->direct_io = own.direct_io;
    return NULL;
}

static int slow_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    wait_round_trip(GETATTR);
    if (fi)
        return fstat((int)fi->fh, st) == 0 ? 0 : -errno;
    char real[PATH_MAX];
    int err = source_path(real, path);
    if (err)
        return err;
    return lstat(real, st) == 0 ? 0 : -errno;
}

static int slow_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    wait_round_trip(READDIR);
    char real[PATH_MAX];
    int err = source_path(real, path);
    if (err)
        return err;
    DIR *dir = opendir(real);
    if (!dir)
        return -errno;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)DTTOIF(entry->d_type);
        if (fill(buf, entry->d_name, &st, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static int slow_open(const char *path, struct fuse_file_info *fi) {
    wait_round_trip(OPEN);
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    char real[PATH_MAX];
    int err = source_path(real, path);
    if (err)
        return err;
    int fd = open(real, O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int slow_read(const char *path, char *buf, size_t size, off_t offset,
                     struct fuse_file_info *fi) {
    (void)path;
    wait_round_trip(READ);
    if (own.max_reply && size > own.max_reply)
        size = own.max_reply;
    ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int slow_flush(const char *path, struct fuse_file_info *fi) {
    (void)path;
    (void)fi;
    wait_round_trip(FLUSH);
    return 0;
}

static int slow_release(const char *path, struct fuse_file_info *fi) {
    (void)path;
    wait_round_trip(RELEASE);
    close((int)fi->fh);
    return 0;
}

static const struct fuse_operations slow_operations = {
    .getattr = slow_getattr,
    .readdir = slow_readdir,
    .open = slow_open,
    .read = slow_read,
    .flush = slow_flush,
    .release = slow_release,
    .init = slow_init,
};

int main(int argc, char *argv[]) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s <source folder> <mount point> <delay us> [FUSE options]\n",
                argv[0]);
        return 2;
    }
    source = realpath(argv[1], NULL);
    if (!source) {
        perror(argv[1]);
        return 2;
    }
    delay_us = atol(argv[3]);
    /* FUSE sees: program, then the options given after the delay. */
    struct fuse_args args = FUSE_ARGS_INIT(0, NULL);
    fuse_opt_add_arg(&args, argv[0]);
    for (int i = 4; i < argc; ++i)
        fuse_opt_add_arg(&args, argv[i]);
    static const struct fuse_opt own_options[] = {
        {"max_reply=%u", offsetof(__typeof__(own), max_reply), 0},
        {"direct_io", offsetof(__typeof__(own), direct_io), 1},
        {"cache=%u", offsetof(__typeof__(own), cache_s), 0},
        FUSE_OPT_END,
    };
    if (fuse_opt_parse(&args, &own, own_options, NULL) != 0)
        return 2;
    struct fuse *fuse = fuse_new(&args, &slow_operations, sizeof slow_operations, NULL);
    if (!fuse)
        return 1;
    int result = 1;
    if (fuse_mount(fuse, argv[2]) == 0) {
        if (fuse_set_signal_handlers(fuse_get_session(fuse)) == 0) {
            /* Enough threads that every request in flight is served at once. */
            struct fuse_loop_config *loop = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(loop, 64);
            fuse_loop_cfg_set_idle_threads(loop, 64);
            result = fuse_loop_mt(fuse, loop) == 0 ? 0 : 1;
            fuse_loop_cfg_destroy(loop);
            fuse_remove_signal_handlers(fuse_get_session(fuse));
        }
        fuse_unmount(fuse);
    }
    fuse_destroy(fuse);
    fuse_opt_free_args(&args);
    print_requests();
    return result;
}
