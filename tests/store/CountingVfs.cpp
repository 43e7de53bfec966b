/*
 * Installs a pass-through SQLite VFS around the default one. Each opened file gets a File header
 * followed, in the same allocation, by the real VFS's file object, and every I/O method forwards
 * to that inner object. Reads, writes, truncations and syncs bump a thread-local counter, so
 * operationsHere reports only the calling thread's work. Memory-mapped fetches are declined so
 * reads cannot skip the counter. The constructor makes this VFS the default and the destructor
 * puts the previous one back.
 */
#include "tests/store/CountingVfs.h"

#include <sqlite3.h>

namespace tavo::test {

namespace {

// thread_local, so work by other threads on the same store does not add to this thread's count.
thread_local qint64 tOperations = 0;
// SQLite calls these functions through plain pointers with no context, so the real VFS and the
// method table live in globals shared by every instance.
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;

// base must stay first, so the sqlite3_file pointer SQLite passes can be cast to File.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

int fileClose(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}
int fileRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    ++tOperations;
    return real(f)->pMethods->xRead(real(f), buf, n, at);
}
int fileWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    ++tOperations;
    return real(f)->pMethods->xWrite(real(f), buf, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    ++tOperations;
    return real(f)->pMethods->xTruncate(real(f), size);
}
int fileSync(sqlite3_file* f, int flags) {
    ++tOperations;
    return real(f)->pMethods->xSync(real(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int fileLock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int fileUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int fileReserved(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int fileSector(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int fileDevice(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shmBarrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int shmUnmap(sqlite3_file* f, int deleteFlag) {
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    *out = nullptr;  // no memory-mapped pages: every page goes through xRead and is counted
    (void)f;
    (void)at;
    (void)n;
    return SQLITE_OK;
}
int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    (void)f;
    (void)at;
    (void)p;
    return SQLITE_OK;
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    // The inner file object sits right after File, in the extra space szOsFile reserves.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    // If the real open left pMethods null, SQLite must see null here too; otherwise it would later
    // call xClose on a file that never opened.
    file->base.pMethods = file->real->pMethods ? &gMethods : nullptr;
    return rc;
}
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return gReal->xDelete(gReal, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return gReal->xAccess(gReal, name, flags, out);
}
int vfsFullPath(sqlite3_vfs*, const char* name, int n, char* out) {
    return gReal->xFullPathname(gReal, name, n, out);
}

}  // namespace

CountingVfs::CountingVfs() {
    // A null name returns the current default VFS, which is kept for forwarding and for restoring.
    gReal = sqlite3_vfs_find(nullptr);
    gVfs = *gReal;
    // Room for the header plus the real file object.
    gVfs.szOsFile = int(sizeof(File)) + gReal->szOsFile;
    gVfs.zName = "tavo-counting";
    gVfs.pNext = nullptr;
    gVfs.xOpen = vfsOpen;
    gVfs.xDelete = vfsDelete;
    gVfs.xAccess = vfsAccess;
    gVfs.xFullPathname = vfsFullPath;
    // Version 3 of the table includes the shared-memory and fetch methods.
    gMethods = sqlite3_io_methods{3,        fileClose,  fileRead,     fileWrite,   fileTruncate, fileSync,   fileSize,
                                  fileLock, fileUnlock, fileReserved, fileControl, fileSector,   fileDevice, shmMap,
                                  shmLock,  shmBarrier, shmUnmap,     fetch,       unfetch};
    // The 1 makes this VFS the default for connections opened from now on.
    sqlite3_vfs_register(&gVfs, 1);
}

CountingVfs::~CountingVfs() {
    sqlite3_vfs_unregister(&gVfs);
    // Registering the saved VFS again with 1 makes it the default once more.
    sqlite3_vfs_register(gReal, 1);
}

qint64 CountingVfs::operationsHere() {
    return tOperations;
}

}  // namespace tavo::test
