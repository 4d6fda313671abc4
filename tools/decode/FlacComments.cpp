// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlacComments.h"

#include <FLAC/metadata.h>

#include <memory>

namespace decode
{
namespace
{
    // These deleters let the unique_ptrs below free the chain and iterator with libFLAC's own
    // functions on every return path, early failures included.
    struct DeleteChain { void operator() (FLAC__Metadata_Chain* c) const { FLAC__metadata_chain_delete (c); } };
    struct DeleteIterator { void operator() (FLAC__Metadata_Iterator* i) const { FLAC__metadata_iterator_delete (i); } };
}

std::shared_ptr<FLAC__StreamMetadata> readVorbisComments (const juce::File& flac)
{
    FLAC__StreamMetadata* tags = nullptr;

    // libFLAC allocates the block only on success, and the call fails for a file with no Vorbis
    // comment block as well as for an unreadable one; either way the caller gets an empty pointer.
    if (! FLAC__metadata_get_tags (flac.getFullPathName().toRawUTF8(), &tags))
        return {};

    // The block came from libFLAC's allocator, so the shared_ptr frees it with
    // FLAC__metadata_object_delete rather than delete.
    return std::shared_ptr<FLAC__StreamMetadata> (tags, FLAC__metadata_object_delete);
}

bool putVorbisComments (const FLAC__StreamMetadata& source, const juce::File& to)
{
    std::unique_ptr<FLAC__Metadata_Chain, DeleteChain> chain (FLAC__metadata_chain_new());

    if (chain == nullptr || ! FLAC__metadata_chain_read (chain.get(), to.getFullPathName().toRawUTF8()))
        return false;

    std::unique_ptr<FLAC__Metadata_Iterator, DeleteIterator> iterator (FLAC__metadata_iterator_new());
    // The caller's block is cloned because whatever is handed to the chain becomes the chain's to
    // free.
    auto* comments = FLAC__metadata_object_clone (&source);

    if (iterator == nullptr || comments == nullptr)
    {
        if (comments != nullptr)
            FLAC__metadata_object_delete (comments);

        return false;
    }

    FLAC__metadata_iterator_init (iterator.get(), chain.get());
    auto placed = false;

    // The output's own comments, if its writer made any, give way to the input's.
    do
    {
        if (FLAC__metadata_iterator_get_block_type (iterator.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            // set_block deletes the block it replaces and takes ownership of the clone; on failure
            // `placed` stays false and the clone is still ours.
            placed = FLAC__metadata_iterator_set_block (iterator.get(), comments);
            break;
        }
    }
    while (FLAC__metadata_iterator_next (iterator.get()));

    if (! placed)
    {
        // Re-initialising puts the iterator on the first block, the stream information, which must
        // stay first, so the comments go right after it.
        FLAC__metadata_iterator_init (iterator.get(), chain.get());   // at the stream information
        placed = FLAC__metadata_iterator_insert_block_after (iterator.get(), comments);
    }

    // Once placed, the chain owns the block.
    if (! placed)
    {
        FLAC__metadata_object_delete (comments);
        return false;
    }

    // Merging and moving padding to the end lets the write below (use_padding true) fit the new
    // comments into existing padding instead of rewriting the whole file when it can.
    FLAC__metadata_chain_sort_padding (chain.get());
    return FLAC__metadata_chain_write (chain.get(), true, false);
}
}
