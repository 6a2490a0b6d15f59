/*
 * Keeps a count in a POSIX shared-memory object and uses file locks to tell whether anyone still
 * holds it. Open share-locks the object and adds one, and the descriptor then stays open with its
 * lock until Close takes the one back. A holder is recognised by that lock rather than by the
 * count, because the kernel drops the lock when a process dies while the count stays as it was.
 * Open, Close and Peek each take the ProtocolLock first, so that testing for holders and acting on
 * the answer form one step.
 */
#include "platform/sharedcounter/SharedCounter.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

static_assert(std::atomic_ref<std::uint32_t>::required_alignment <= 4);

// Serialises open, create and remove of the section across processes while it is held.
class ProtocolLock {
public:
    // Waits until the lock is free, starting again when a signal interrupts the wait. The
    // companion object is left in place afterwards: if it were unlinked, a waiting process and a
    // newcomer could lock two different objects of the same name.
    explicit ProtocolLock(const std::string& name)
    {
        m_fd = shm_open((name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~ProtocolLock()
    {
        if (m_fd >= 0) {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Adds delta to the count of the open section; returns the new value (none on failure).
std::optional<std::uint32_t> AddToCount(int fd, std::int32_t delta, bool reset)
{
    void* view = mmap(nullptr, sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return std::nullopt;
    std::atomic_ref<std::uint32_t> count(*static_cast<std::uint32_t*>(view));
    if (reset) count.store(0);
    // A delta of -1 becomes 0xFFFFFFFF, and unsigned wrap-around makes adding it a subtraction: 3
    // + 0xFFFFFFFF gives 2. fetch_add returns the old value, so delta is added once more for the
    // result.
    std::uint32_t result = count.fetch_add(static_cast<std::uint32_t>(delta)) + static_cast<std::uint32_t>(delta);
    munmap(view, sizeof(std::uint32_t));
    return result;
}

// True when some open file description holds a lock on the object (another holder).
bool HasOtherHolder(int fd)
{
    // An exclusive lock is granted only when no other open file description has a lock, even one
    // in this same process. Pass a descriptor that holds no lock itself, since the probe would
    // convert and then drop it.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    return true;
}

}  // namespace

std::string SharedCounterName(std::string_view base)
{
    std::string name(base);
    for (auto& c : name)
        if (c == '/') c = '_';
    return "/" + name + "." + std::to_string(getuid());
}

CSharedCounter::CSharedCounter(std::string name) : m_name(std::move(name)) {}

CSharedCounter::~CSharedCounter() { Close(); }

bool CSharedCounter::IsOpen() const { return m_fd >= 0; }

std::optional<std::uint32_t> CSharedCounter::Open()
{
    // Must come before the ProtocolLock below: Close takes that lock through a descriptor of its
    // own and would wait forever for this function to release it.
    if (m_fd >= 0) Close();
    ProtocolLock lock(m_name);
    if (!lock.Held()) return std::nullopt;
    int fd = shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // A newly created object has size 0 and must grow to four bytes before the mapping is touched;
    // ftruncate fills the new bytes with zeros.
    if (fstat(fd, &st) != 0 || (st.st_size < static_cast<off_t>(sizeof(std::uint32_t)) &&
                                ftruncate(fd, sizeof(std::uint32_t)) != 0)) {
        close(fd);
        return std::nullopt;
    }
    // Without another holder the section is new, whatever a holder that died left in it.
    bool fresh = !HasOtherHolder(fd);
    if (flock(fd, LOCK_SH) != 0) {
        close(fd);
        return std::nullopt;
    }
    auto count = AddToCount(fd, 1, fresh);
    if (!count) {
        close(fd);
        return std::nullopt;
    }
    m_fd = fd;
    return count;
}

void CSharedCounter::Close()
{
    if (m_fd < 0) return;
    ProtocolLock lock(m_name);
    AddToCount(m_fd, -1, false);
    // This holder's own lock has to go before the probe below, which would otherwise find it and
    // never remove the section.
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
    if (!lock.Held()) return;
    // The last holder removes the section.
    int probe = shm_open(m_name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) return;
    if (!HasOtherHolder(probe)) shm_unlink(m_name.c_str());
    close(probe);
}

std::optional<std::uint32_t> CSharedCounter::Peek(const std::string& name)
{
    // The probe below can hold an exclusive lock for a moment; the protocol lock keeps Open and
    // Close from taking it for a holder.
    ProtocolLock lock(name);
    int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    std::optional<std::uint32_t> result;
    if (HasOtherHolder(fd)) {
        void* view = mmap(nullptr, sizeof(std::uint32_t), PROT_READ, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            result = std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(view)).load();
            munmap(view, sizeof(std::uint32_t));
        }
    }
    close(fd);
    return result;
}

}  // namespace platform
