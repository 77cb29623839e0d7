#pragma once
// A file layer for SQLite that passes everything to the system's own, except that it can fail a chosen
// write, sync or open the way a real disk does: the N-th one only, or that one and every one after it.
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace faulty {

enum class Op { Write, Sync, Open };

struct Plan {
    Op op = Op::Write;
    long nth = 0;            // 1-based; 0 fails nothing
    int error = EIO;         // EIO, ENOSPC or EACCES
    bool persistent = false; // every call from the N-th on fails, like a disk that stays full
};

struct State {
    Plan plan;
    std::atomic<long> counts[3] = {0, 0, 0};
    std::atomic<long> injected{0};
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
};

inline State& state() {
    static State s;
    return s;
}

// True when this call is to fail; counts it either way.
inline bool hit(Op op) {
    State& s = state();
    const long n = ++s.counts[int(op)];
    if (s.plan.nth <= 0 || s.plan.op != op) return false;
    if (n == s.plan.nth || (s.plan.persistent && n > s.plan.nth)) {
        ++s.injected;
        errno = s.plan.error;
        return true;
    }
    return false;
}

struct File {
    sqlite3_file base;
    sqlite3_file* real; // follows this struct in the same allocation
};

inline sqlite3_file* realOf(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

inline int xClose(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    return rc;
}
inline int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
    return realOf(f)->pMethods->xRead(realOf(f), p, n, o);
}
inline int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    if (hit(Op::Write)) return errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, o);
}
inline int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
inline int xSync(sqlite3_file* f, int flags) {
    if (hit(Op::Sync)) return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
inline int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
inline int xLock(sqlite3_file* f, int l) {
    return realOf(f)->pMethods->xLock(realOf(f), l);
}
inline int xUnlock(sqlite3_file* f, int l) {
    return realOf(f)->pMethods->xUnlock(realOf(f), l);
}
inline int xCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
inline int xFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
inline int xSectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
inline int xDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
inline int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, p);
}
inline int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
inline void xShmBarrier(sqlite3_file* f) {
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
inline int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
inline int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return realOf(f)->pMethods->xFetch(realOf(f), o, n, p);
}
inline int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return realOf(f)->pMethods->xUnfetch(realOf(f), o, p);
}

inline const sqlite3_io_methods kMethods = {3,
                                            xClose,
                                            xRead,
                                            xWrite,
                                            xTruncate,
                                            xSync,
                                            xFileSize,
                                            xLock,
                                            xUnlock,
                                            xCheckReservedLock,
                                            xFileControl,
                                            xSectorSize,
                                            xDeviceCharacteristics,
                                            xShmMap,
                                            xShmLock,
                                            xShmBarrier,
                                            xShmUnmap,
                                            xFetch,
                                            xUnfetch};

inline int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->real->pMethods = nullptr;
    if (hit(Op::Open)) return SQLITE_CANTOPEN;
    auto* real = static_cast<State*>(vfs->pAppData)->real;
    int rc = real->xOpen(real, name, file->real, flags, outFlags);
    if (file->real->pMethods) file->base.pMethods = &kMethods;
    return rc;
}

// Installs the layer as SQLite's default, so every connection the store makes goes through it.
inline void install() {
    State& s = state();
    if (s.real) return;
    s.real = sqlite3_vfs_find(nullptr);
    s.vfs = *s.real;
    s.vfs.zName = "faulty";
    s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
    s.vfs.pAppData = &s;
    s.vfs.xOpen = xOpen;
    // The real layer's last error is the system's errno, which the failing calls above have set.
    sqlite3_vfs_register(&s.vfs, 1);
}

inline void uninstall() {
    State& s = state();
    if (!s.real) return;
    sqlite3_vfs_register(s.real, 1);
    sqlite3_vfs_unregister(&s.vfs);
    s.real = nullptr;
}

inline void arm(const Plan& p) {
    State& s = state();
    s.plan = Plan{};
    for (auto& c : s.counts)
        c = 0;
    s.injected = 0;
    s.plan = p;
}

inline void disarm() {
    state().plan = Plan{};
}

} // namespace faulty
