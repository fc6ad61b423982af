/*
 * Maps a file or a shared-memory section and ties it to one owning object. Both factories hand the
 * descriptor to the view right after opening it, so every later failure return closes it through
 * the destructor.
 */
#include "files/TDBMappedView.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

TDBMappedView::~TDBMappedView()
{
    if (m_base)
        munmap(m_base, m_size);
    // 0 is a valid descriptor; -1 means none.
    if (m_descriptor >= 0)
        close(m_descriptor);
}

std::unique_ptr<TDBMappedView> TDBMappedView::MapFile(const CXString& nativePath)
{
    const int descriptor = open(nativePath.Text(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<TDBMappedView> view(new TDBMappedView());
    view->m_descriptor = descriptor;
    view->m_name = nativePath;
    struct stat info;
    // mmap fails for a length of 0, so an empty file is turned away here along with directories
    // and pipes.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return nullptr;
    void* base = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (base == MAP_FAILED)
        return nullptr;
    view->m_base = static_cast<uint8_t*>(base);
    view->m_size = uint64_t(info.st_size);
    return view;
}

std::unique_ptr<TDBMappedView> TDBMappedView::MapNamed(const CXString& name, uint64_t size, bool writable, bool create)
{
    if (size == 0 || name.IsEmpty())
        return nullptr;
    // POSIX section names are one component beginning with '/'.
    CXString section = name.Text()[0] == '/' ? name : CXString::ConcatTextFirst("/", name);
    int flags = writable ? O_RDWR : O_RDONLY;
    if (create)
        flags |= O_CREAT;
    const int descriptor = shm_open(section.Text(), flags | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<TDBMappedView> view(new TDBMappedView());
    view->m_descriptor = descriptor;
    view->m_name = section;
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        return nullptr;
    // A new section has size 0: asked for 4096 with create, it is grown to 4096. Without create a
    // shorter section gives null, as touching pages past its end would raise SIGBUS. A longer one
    // keeps its size.
    if (uint64_t(info.st_size) < size && (!create || ftruncate(descriptor, off_t(size)) != 0))
        return nullptr;
    void* base = mmap(nullptr, size_t(size), writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, descriptor, 0);
    if (base == MAP_FAILED)
        return nullptr;
    view->m_base = static_cast<uint8_t*>(base);
    view->m_size = size;
    view->m_writable = writable;
    return view;
}
