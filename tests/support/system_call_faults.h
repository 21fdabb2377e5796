#pragma once
// Failing system calls under the database engine: the engine's own file layer (the default VFS)
// calls read, write, unlink and open through a table that can be replaced (xSetSystemCall). A
// SystemCallFault makes the next calls of one of them fail with an errno, as a failing disk
// does, and puts the real call back when it goes out of scope; one for each call may be in at
// a time. OpenForWriting fails only the opens that ask to write (the opens for reading go
// through); it and Open replace the same call, so only one of them may be in at a time.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

class SystemCallFault {
public:
    enum Call { Read, Write, Unlink, Open, OpenForWriting };

    SystemCallFault(Call Which, int Errno = EIO) : FWhich(Which) {
        Self(Which) = this;
        FErrno = Errno;
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        FReal = vfs->xGetSystemCall(vfs, Name());
        vfs->xSetSystemCall(vfs, Name(), Fake());
    }
    ~SystemCallFault() {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        vfs->xSetSystemCall(vfs, Name(), FReal);
        Self(FWhich) = nullptr;
    }
    SystemCallFault(const SystemCallFault&) = delete;
    SystemCallFault& operator=(const SystemCallFault&) = delete;

    // Calls: how many of the next calls fail (-1: every call until Disarm).
    void Arm(int Calls = -1) { FLeft = Calls; }
    void Disarm() { FLeft = 0; }
    int Failed() const { return FFailed; }
    int Calls() const { return FCalls; }  // made since the fault was put in, failed or not

private:
    Call FWhich;
    int FErrno;
    int FLeft = 0;
    int FFailed = 0;
    int FCalls = 0;
    sqlite3_syscall_ptr FReal = nullptr;

    static SystemCallFault*& Self(Call Which) {
        static SystemCallFault* self[OpenForWriting + 1] = {};
        return self[Which];
    }
    const char* Name() const {
        switch (FWhich) {
            case Read:
                return "pread64";
            case Write:
                return "pwrite64";
            case Unlink:
                return "unlink";
            case Open:
            case OpenForWriting:
                break;
        }
        return "open";
    }
    // Whether this call fails; counts it.
    static bool Fails(Call Which) {
        SystemCallFault* f = Self(Which);
        if (f) ++f->FCalls;
        if (!f || f->FLeft == 0) return false;
        if (f->FLeft > 0) --f->FLeft;
        ++f->FFailed;
        errno = f->FErrno;
        return true;
    }
    static ssize_t FakeRead(int Fd, void* Buf, size_t Count, off_t Offset) {
        if (Fails(Read)) return -1;
        return reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(Self(Read)->FReal)(
            Fd, Buf, Count, Offset);
    }
    static ssize_t FakeWrite(int Fd, const void* Buf, size_t Count, off_t Offset) {
        if (Fails(Write)) return -1;
        return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(Self(Write)->FReal)(
            Fd, Buf, Count, Offset);
    }
    static int FakeUnlink(const char* Path) {
        if (Fails(Unlink)) return -1;
        return reinterpret_cast<int (*)(const char*)>(Self(Unlink)->FReal)(Path);
    }
    static int FakeOpen(const char* Path, int Flags, int Mode) {
        const Call which = Self(Open) ? Open : OpenForWriting;
        const bool writing = (Flags & O_ACCMODE) != O_RDONLY;
        if ((which == Open || writing) && Fails(which)) return -1;
        return reinterpret_cast<int (*)(const char*, int, int)>(Self(which)->FReal)(Path, Flags,
                                                                                    Mode);
    }
    sqlite3_syscall_ptr Fake() const {
        switch (FWhich) {
            case Read:
                return reinterpret_cast<sqlite3_syscall_ptr>(&FakeRead);
            case Write:
                return reinterpret_cast<sqlite3_syscall_ptr>(&FakeWrite);
            case Open:
            case OpenForWriting:
                return reinterpret_cast<sqlite3_syscall_ptr>(&FakeOpen);
            case Unlink:
                break;
        }
        return reinterpret_cast<sqlite3_syscall_ptr>(&FakeUnlink);
    }
};
