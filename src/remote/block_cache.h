// A remote file's bytes as HDF4 reads them: kept in memory (64 MiB at the
// most, the least recently used dropped first) and fetched by ranges from
// a RangeSource, a round trip at a time. Reading ahead, the first miss
// fetches a small file whole and a larger one's first and last 64 KiB
// (HDF4 writes the last DD blocks, the vgroups and the attributes at the
// end), and all of the first bytes that the source holds at hand (16 MiB at
// the most); each later miss fetches with it what HDF4 will ask next, from the
// DD blocks it has seen: the next DD block, every vgroup and vdata header,
// and the values of every attribute vdata, 16 MiB a round at the most,
// each object once and 64 MiB in all, whatever a granule lists. A miss
// inside an object fetches the object (up to 1 MiB), or a block that
// doubles while misses follow each other. The DD blocks, which HDF4 reads
// one after another and each of which says where the next one is, are
// fetched in windows of 32 KiB that double (to 1 MiB) while each next block
// is found within a window's length of the last window: DD blocks written
// between small objects come many at a time, those written between large
// data one by one. Plain, it fetches the 64 KiB blocks that a miss touches,
// one by one (the baseline that reading ahead is measured against).
#ifndef HDFMDX_BLOCK_CACHE_H
#define HDFMDX_BLOCK_CACHE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "remote/served_file.h"
#include "remote/hdf_layout.h"

struct Range {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class RangeSource {
public:
    // One round trip: the bytes of each range, in order, each exactly its
    // length; false, with why, when any cannot be had so.
    virtual bool fetch(const std::vector<Range> &ranges, std::vector<std::string> &bytes, std::string &why) = 0;

protected:
    ~RangeSource() = default;
};

class BlockCache final : public ServedBytes {
public:
    enum class Policy { ReadAhead, PlainBlocks };
    static constexpr std::uint64_t block_size = 64 * 1024;
    static constexpr std::uint64_t memory_limit = 64 * 1024 * 1024;

    // held: how many of the file's first bytes the source has at hand, so
    // that fetching them costs no request.
    BlockCache(RangeSource &source, std::uint64_t size, Policy policy, std::uint64_t held = 0);
    std::uint64_t size() const override { return size_; }
    bool read_at(std::uint64_t offset, unsigned char *bytes, std::size_t size) override;
    // Why the last read failed; every read after a failure fails too, so
    // that no later read passes for the file's.
    bool failed() const { return !failure_.empty(); }
    const std::string &failure() const { return failure_; }

private:
    struct Extent {
        std::string bytes;
        std::uint64_t used = 0;
    };

    std::vector<Range> gaps(std::uint64_t offset, std::uint64_t end) const;
    void copy(std::uint64_t offset, unsigned char *bytes, std::size_t size);
    void add_gaps(std::uint64_t offset, std::uint64_t end, std::vector<Range> &wanted) const;
    void plan_miss(const Range &gap, std::vector<Range> &wanted);
    void plan_ahead(std::vector<Range> &wanted);
    bool fetch(std::vector<Range> wanted);
    void learn();
    void evict();

    RangeSource &source_;
    std::uint64_t size_;
    Policy policy_;
    std::uint64_t source_held_;
    std::map<std::uint64_t, Extent> extents_;
    std::uint64_t held_ = 0;
    std::uint64_t clock_ = 0;
    std::string failure_;

    std::map<std::uint64_t, HdfObject> objects_; // by offset
    std::uint64_t next_dd_block_ = first_dd_block; // 0: all seen
    std::set<std::uint64_t> dd_blocks_seen_;
    std::set<std::uint16_t> attribute_refs_;
    std::set<std::uint64_t> headers_classed_;
    std::set<std::uint64_t> ahead_; // objects planned ahead, by offset
    std::uint64_t fetched_ahead_ = 0;
    std::uint64_t last_miss_end_ = UINT64_MAX;
    std::uint64_t growth_ = block_size;
    std::uint64_t dd_window_end_ = UINT64_MAX;
    std::uint64_t dd_window_;
};

#endif
