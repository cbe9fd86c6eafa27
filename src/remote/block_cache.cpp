// The block cache: extents of the file that do not overlap, each fetched
// once, and the plan of what a miss fetches.
#include "remote/block_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint64_t whole_object_limit = 1024 * 1024;
// Besides capping the doubling block, this is the largest object that is read ahead or parsed as a
// vdata header.
constexpr std::uint64_t growth_limit = 4 * 1024 * 1024;
constexpr std::uint64_t dd_window_first = 32 * 1024;
// A file this small is fetched whole at the first miss; a larger one's
// first miss fetches its end too, where HDF4 writes the last DD blocks and,
// at closing, the vgroups and attributes.
constexpr std::uint64_t whole_file_limit = 256 * 1024;
constexpr std::uint64_t tail_size = 64 * 1024;
constexpr std::uint64_t dd_window_limit = 1024 * 1024;
// Ranges nearer than this are fetched as one, the bytes between with them.
constexpr std::uint64_t merge_gap = 8 * 1024;

const char attribute_class[] = "Attr0.0";

} // namespace

// held is capped at a quarter of the cache, 16 MiB, so that the first fetch cannot fill the memory
// by itself however much the source has at hand.
BlockCache::BlockCache(RangeSource &source, std::uint64_t size, Policy policy, std::uint64_t held)
    : source_(source), size_(size), policy_(policy), source_held_(std::min(held, memory_limit / 4)),
      dd_window_(dd_window_first)
{
}

// Gives the parts of [offset, end) that no extent covers, in ascending order; an empty result
// means that all of it is held. With 0 to 65536 and 131072 to 196608 held, asking for 60000 to
// 140000 gives one gap, at 65536 and 65536 long. The search steps back one extent because the one
// starting before offset may reach into the range.
std::vector<Range> BlockCache::gaps(std::uint64_t offset, std::uint64_t end) const
{
    std::vector<Range> found;
    auto extent = extents_.upper_bound(offset);
    if (extent != extents_.begin())
        --extent;
    std::uint64_t at = offset;
    for (; extent != extents_.end() && extent->first < end && at < end; ++extent) {
        const std::uint64_t from = extent->first;
        const std::uint64_t to = from + extent->second.bytes.size();
        if (to <= at)
            continue;
        if (from > at)
            found.push_back({at, from - at});
        at = std::max(at, to);
    }
    if (at < end)
        found.push_back({at, end - at});
    return found;
}

// Every byte asked for must already be held, which callers establish with gaps or a fetch. It then
// walks from extent to extent without looking for holes, as neighbours in the map must touch. Each
// extent used is stamped with the present clock, which keeps evict from dropping it in this read.
void BlockCache::copy(std::uint64_t offset, unsigned char *bytes, std::size_t size)
{
    auto extent = extents_.upper_bound(offset);
    --extent;
    while (size > 0) {
        const std::uint64_t within = offset - extent->first;
        const std::size_t take = std::min<std::uint64_t>(size, extent->second.bytes.size() - within);
        std::memcpy(bytes, extent->second.bytes.data() + within, take);
        extent->second.used = clock_;
        bytes += take;
        offset += take;
        size -= take;
        ++extent;
    }
}

// Clips to the file's size, so callers may plan past the end freely, and leaves out what is held,
// so that no byte is fetched into two extents.
void BlockCache::add_gaps(std::uint64_t offset, std::uint64_t end, std::vector<Range> &wanted) const
{
    end = std::min(end, size_);
    if (offset >= end)
        return;
    for (const Range &gap : gaps(offset, end))
        wanted.push_back(gap);
}

void BlockCache::plan_miss(const Range &gap, std::vector<Range> &wanted)
{
    const std::uint64_t end = gap.offset + gap.length;
    if (policy_ == Policy::PlainBlocks) {
        for (std::uint64_t block = gap.offset / block_size * block_size; block < end; block += block_size)
            add_gaps(block, block + block_size, wanted);
        return;
    }
    // A miss that starts just where the last planned one ended counts as sequential and doubles
    // the block: 64 KiB, 128 KiB and so on up to 4 MiB. Any other miss starts again at 64 KiB.
    growth_ = gap.offset == last_miss_end_ ? std::min(growth_ * 2, growth_limit) : block_size;
    auto object = objects_.upper_bound(gap.offset);
    // The decrement happens inside the condition: it moves to the last object starting at or
    // before the gap, and the test then asks whether that object reaches past the gap's start. The
    // body relies on object having been moved.
    if (object != objects_.begin() && (--object)->second.offset + object->second.length > gap.offset) {
        const HdfObject &o = object->second;
        const std::uint64_t o_end = o.offset + o.length;
        if (o.length <= whole_object_limit)
            add_gaps(o.offset, std::max(o_end, end), wanted);
        else
            add_gaps(gap.offset, std::max(std::min(o_end, gap.offset + growth_), end), wanted);
    } else if (gap.offset == next_dd_block_) {
        add_gaps(gap.offset, end, wanted); // and its window, ahead
    } else {
        const std::uint64_t block = gap.offset / block_size * block_size;
        add_gaps(block, std::max(block + growth_, end), wanted);
    }
    // Taken before plan_ahead adds its ranges, so what is read ahead does not disturb the test for
    // sequential misses.
    last_miss_end_ = wanted.empty() ? end : wanted.back().offset + wanted.back().length;
}

void BlockCache::plan_ahead(std::vector<Range> &wanted)
{
    if (next_dd_block_ != 0 && !gaps(next_dd_block_, next_dd_block_ + dd_block_head).empty()) {
        // Near means at or past the last window's end, by less than one window. With a 32 KiB
        // window ending at 100 KiB, a next block at 110 KiB doubles the window to 64 KiB, while
        // one at 200 KiB sets it back to 32 KiB. UINT64_MAX stands for no window yet.
        const bool near = dd_window_end_ != UINT64_MAX && next_dd_block_ >= dd_window_end_ &&
                          next_dd_block_ - dd_window_end_ < dd_window_;
        dd_window_ = near ? std::min(dd_window_ * 2, dd_window_limit) : dd_window_first;
        add_gaps(next_dd_block_, next_dd_block_ + dd_window_, wanted);
        dd_window_end_ = next_dd_block_ + dd_window_;
    }
    // A quarter of the cache a round at the most, so that what is read
    // ahead never pushes out what is being read; each object once, and
    // the whole cache in all, so that no object is fetched ahead again
    // once dropped, however many misses follow.
    std::uint64_t planned = 0;
    for (const Range &range : wanted)
        planned += range.length;
    for (const auto &[offset, object] : objects_) {
        // Attribute values can be picked only once learn has read their header and noted the ref,
        // so headers usually come in one round and their values in a later one.
        const bool wanted_kind = object.tag == tag_vgroup || object.tag == tag_vdata_header ||
                                 object.tag == tag_version ||
                                 (object.tag == tag_vdata && attribute_refs_.count(object.ref) != 0);
        if (!wanted_kind || object.length > growth_limit || ahead_.count(offset) != 0)
            continue;
        const std::vector<Range> object_gaps = gaps(offset, offset + object.length);
        std::uint64_t missing = 0;
        for (const Range &gap : object_gaps)
            missing += gap.length;
        // Stopping leaves this object out of ahead_, so the next miss takes up the walk here
        // again. The bytes of the miss itself count towards the round's share.
        if (planned + missing > memory_limit / 4 || fetched_ahead_ + missing > memory_limit)
            return;
        wanted.insert(wanted.end(), object_gaps.begin(), object_gaps.end());
        ahead_.insert(offset);
        planned += missing;
        fetched_ahead_ += missing;
    }
}

bool BlockCache::read_at(std::uint64_t offset, unsigned char *bytes, std::size_t size)
{
    if (failed())
        return false;
    // The clock moves once for each read, so every extent fetched or copied in this read carries
    // the same, newest stamp.
    ++clock_;
    const std::vector<Range> missing = gaps(offset, offset + size);
    if (!missing.empty()) {
        // No extents means the first miss, since evict keeps at least one. Nothing is known of the
        // file's objects yet, so this plan goes by position alone.
        if (policy_ == Policy::ReadAhead && extents_.empty()) {
            std::vector<Range> first;
            if (size_ <= std::max(whole_file_limit, source_held_)) {
                first.push_back({0, size_});
            } else {
                add_gaps(0, std::max(block_size, source_held_), first);
                // The subtraction cannot wrap, because files up to 256 KiB took the branch above.
                add_gaps(size_ - tail_size, size_, first);
                for (const Range &gap : missing)
                    add_gaps(gap.offset, gap.offset + gap.length, first);
            }
            if (!fetch(std::move(first)))
                return false;
        } else if (policy_ == Policy::PlainBlocks) {
            std::vector<Range> blocks;
            for (const Range &gap : missing)
                plan_miss(gap, blocks);
            for (const Range &block : blocks)
                if (!fetch({block}))
                    return false;
        } else {
            std::vector<Range> wanted;
            for (const Range &gap : missing)
                plan_miss(gap, wanted);
            plan_ahead(wanted);
            if (!fetch(std::move(wanted)))
                return false;
        }
    }
    // Copying must come before evict, which may drop extents to get back under the limit.
    copy(offset, bytes, size);
    evict();
    return true;
}

bool BlockCache::fetch(std::vector<Range> wanted)
{
    // Sorting lets a single pass join pieces, as each needs comparing with the last range only.
    // Pieces at 0 and 5000, each 1000 long, become one range of 6000 if the 4000 bytes between are
    // not held. If some are held they stay apart, or the new extent would overlap an old one.
    std::sort(wanted.begin(), wanted.end(), [](const Range &a, const Range &b) { return a.offset < b.offset; });
    std::vector<Range> ranges;
    for (const Range &piece : wanted) {
        // A piece planned twice, touching the last, or near it across bytes
        // not held, joins it.
        const std::uint64_t last_end = ranges.empty() ? 0 : ranges.back().offset + ranges.back().length;
        const auto between_unheld = [&] {
            const std::vector<Range> between = gaps(last_end, piece.offset);
            return between.size() == 1 && between[0].length == piece.offset - last_end;
        };
        if (!ranges.empty() &&
            (piece.offset <= last_end || (piece.offset - last_end <= merge_gap && between_unheld()))) {
            // The max matters when a piece lies wholly inside the last range, which must not
            // shrink.
            ranges.back().length = std::max(last_end, piece.offset + piece.length) - ranges.back().offset;
            continue;
        }
        ranges.push_back(piece);
    }
    std::vector<std::string> bytes;
    std::string why;
    if (!source_.fetch(ranges, bytes, why)) {
        // failure_ must not be empty after a failure, because failed() tests only that; hence the
        // words for a source that gives no reason.
        failure_ = why.empty() ? std::string("a range could not be had") : why;
        return false;
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        held_ += ranges[i].length;
        extents_[ranges[i].offset] = Extent{std::move(bytes[i]), clock_};
    }
    if (policy_ == Policy::ReadAhead)
        learn();
    return true;
}

// Works only from bytes already held and never fetches. It follows the DD chain as far as it can,
// then looks for attribute classes among the vdata headers at hand; what is not yet complete is
// tried again after the next fetch.
void BlockCache::learn()
{
    unsigned char head[dd_block_head];
    while (next_dd_block_ != 0 && next_dd_block_ + dd_block_head <= size_ &&
           gaps(next_dd_block_, next_dd_block_ + dd_block_head).empty()) {
        copy(next_dd_block_, head, sizeof head);
        const DdBlockHead block = parse_dd_block_head(head);
        const std::uint64_t dds = next_dd_block_ + dd_block_head;
        const std::uint64_t dds_end = dds + std::uint64_t(block.count) * dd_size;
        if (dds_end > size_ || !gaps(dds, dds_end).empty())
            break;
        std::vector<unsigned char> descriptors(dds_end - dds);
        copy(dds, descriptors.data(), descriptors.size());
        std::vector<HdfObject> found;
        parse_dds(descriptors.data(), block.count, found);
        for (const HdfObject &object : found)
            if (object.offset + object.length <= size_)
                objects_[object.offset] = object;
        dd_blocks_seen_.insert(next_dd_block_);
        // A link back to a block already seen ends the chain, so a file whose blocks form a ring
        // cannot keep this loop running. The present block is entered first, so one that points to
        // itself ends it too.
        next_dd_block_ = dd_blocks_seen_.count(block.next) != 0 ? 0 : block.next;
    }
    for (const auto &[offset, object] : objects_) {
        if (object.tag != tag_vdata_header || headers_classed_.count(offset) != 0 ||
            !gaps(offset, offset + object.length).empty() || object.length > growth_limit)
            continue;
        std::vector<unsigned char> header(object.length);
        copy(offset, header.data(), header.size());
        std::string name;
        if (vdata_header_class(header.data(), header.size(), name) && name == attribute_class)
            attribute_refs_.insert(object.ref);
        // Marked whether or not the class matched, so each header is parsed once, even if it is
        // dropped and fetched again.
        headers_classed_.insert(offset);
    }
}

void BlockCache::evict()
{
    while (held_ > memory_limit && extents_.size() > 1) {
        auto oldest = extents_.begin();
        for (auto extent = extents_.begin(); extent != extents_.end(); ++extent)
            if (extent->second.used < oldest->second.used)
                oldest = extent;
        // If even the oldest extent belongs to this read, all of them do, and held_ may stay above
        // the limit until a later read.
        if (oldest->second.used == clock_)
            return;
        held_ -= oldest->second.bytes.size();
        extents_.erase(oldest);
    }
}
