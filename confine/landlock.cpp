// The Landlock layer: the box's entries, with their rights, are all the strategy may open, so
// that a mistake in the box (or its absence) does not open the host. Built in the child, after
// the box, since the box's /proc and copies are not the host's files.
#include "box.h"
#include "layers.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/types.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's Landlock interface, as far as this judge uses it (linux/landlock.h of older
// systems lacks the later fields).
struct RulesetAttr {
    __u64 handledFs, handledNet, scoped;
};
struct PathBeneathAttr {
    __u64 allowed;
    __s32 parent;
} __attribute__((packed));

const __u64 fsExecute = 1ULL << 0, fsWriteFile = 1ULL << 1, fsReadFile = 1ULL << 2,
            fsReadDir = 1ULL << 3;
const __u64 fsAllV1 = (1ULL << 13) - 1; // execute to make_sym
const __u64 fsRefer = 1ULL << 13, fsTruncate = 1ULL << 14, fsIoctlDev = 1ULL << 15;
const __u64 netBindTcp = 1ULL << 0, netConnectTcp = 1ULL << 1;
const __u64 scopeAbstractUnix = 1ULL << 0, scopeSignal = 1ULL << 1;
const int rulePathBeneath = 1;

// A rule that lets the child do allowed under path (file rights alone on a file, which the plan's
// kind of entry tells); a path that is not there is skipped.
bool allow(int ruleset, const char *path, bool folder, __u64 allowed, int rep) {
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || (reportFailure(rep, "landlock", path, errno), false);
    if (!folder) allowed &= ~fsReadDir;
    PathBeneathAttr rule{allowed, fd};
    long r = syscall(SYS_landlock_add_rule, ruleset, rulePathBeneath, &rule, 0);
    int error = errno;
    close(fd);
    if (r != 0) reportFailure(rep, "landlock", "landlock_add_rule", error);
    return r == 0;
}

} // namespace

int landlockAbi() {
    long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1 /* the version */);
    return abi < 1 ? 0 : int(abi);
}

bool restrictFiles(const Confinement &c, int rep) {
    int abi = c.landlockAbi;
    // Every right that this ABI knows is handled, so that all are refused but the rules'.
    RulesetAttr attr{fsAllV1, 0, 0};
    size_t size = sizeof attr.handledFs;
    if (abi >= 2) attr.handledFs |= fsRefer;
    if (abi >= 3) attr.handledFs |= fsTruncate;
    if (abi >= 4) attr.handledNet = netBindTcp | netConnectTcp, size = 2 * sizeof(__u64);
    if (abi >= 5) attr.handledFs |= fsIoctlDev;
    if (abi >= 6) attr.scoped = scopeAbstractUnix | scopeSignal, size = sizeof attr;
    int rs = int(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (rs < 0) return reportFailure(rep, "landlock", "landlock_create_ruleset", errno), false;
    const __u64 read = fsReadFile | fsReadDir;
    const std::vector<BoxEntry> &entries = c.plan->entries;
    for (size_t k = 0; k < entries.size(); ++k) {
        const BoxEntry &e = entries[k];
        // Without a box the host's own /tmp, working directory and /proc stay closed, and so
        // does a folder that others may not enter, but for its entries that follow.
        if (e.kind == BoxEntry::link ||
            (!c.boxed &&
             (e.kind == BoxEntry::empty || e.kind == BoxEntry::proc || e.kind == BoxEntry::own)))
            continue;
        __u64 rights = e.access == Access::run ? read | fsExecute
                       : e.access == Access::readWrite
                           ? fsReadFile | fsWriteFile | (abi >= 3 ? fsTruncate : 0)
                           : read;
        // In the box a folder's rule covers what is made below it with no more rights: the
        // entries of a folder of the box's own, one rule each, would cost a call each.
        bool covered = false;
        for (size_t j = 0; c.boxed && j < k && !covered; ++j) {
            const BoxEntry &o = entries[j];
            covered =
                (o.kind == BoxEntry::own || o.kind == BoxEntry::empty ||
                 o.kind == BoxEntry::folder) &&
                under(e.at, o.at) && e.at != o.at &&
                (o.access == e.access || (o.access == Access::run && e.access == Access::read));
        }
        if (covered) continue;
        bool folder = e.kind == BoxEntry::folder || e.kind == BoxEntry::own ||
                      e.kind == BoxEntry::empty || e.kind == BoxEntry::proc;
        if (!allow(rs, (c.boxed ? e.at : e.from).c_str(), folder, rights, rep))
            return close(rs), false;
    }
    if (syscall(SYS_landlock_restrict_self, rs, 0) != 0)
        return close(rs), reportFailure(rep, "landlock", "landlock_restrict_self", errno), false;
    close(rs);
    return true;
}
