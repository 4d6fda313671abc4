// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlacComments.h"

#include <FLAC/metadata.h>

#include <memory>

namespace decode
{
namespace
{
    struct DeleteMetadata { void operator() (FLAC__StreamMetadata* m) const { FLAC__metadata_object_delete (m); } };
    struct DeleteChain { void operator() (FLAC__Metadata_Chain* c) const { FLAC__metadata_chain_delete (c); } };
    struct DeleteIterator { void operator() (FLAC__Metadata_Iterator* i) const { FLAC__metadata_iterator_delete (i); } };

    std::unique_ptr<FLAC__StreamMetadata, DeleteMetadata> readComments (const juce::File& flac)
    {
        FLAC__StreamMetadata* tags = nullptr;

        if (! FLAC__metadata_get_tags (flac.getFullPathName().toRawUTF8(), &tags))
            return {};

        return std::unique_ptr<FLAC__StreamMetadata, DeleteMetadata> (tags);
    }
}

bool hasVorbisComments (const juce::File& flac)
{
    return readComments (flac) != nullptr;
}

bool copyVorbisComments (const juce::File& from, const juce::File& to)
{
    auto comments = readComments (from);
    std::unique_ptr<FLAC__Metadata_Chain, DeleteChain> chain (FLAC__metadata_chain_new());

    if (comments == nullptr || chain == nullptr || ! FLAC__metadata_chain_read (chain.get(), to.getFullPathName().toRawUTF8()))
        return false;

    std::unique_ptr<FLAC__Metadata_Iterator, DeleteIterator> iterator (FLAC__metadata_iterator_new());

    if (iterator == nullptr)
        return false;

    FLAC__metadata_iterator_init (iterator.get(), chain.get());
    auto replaced = false;

    // The output's own comments, if its writer made any, give way to the input's.
    do
    {
        if (FLAC__metadata_iterator_get_block_type (iterator.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            if (! FLAC__metadata_iterator_set_block (iterator.get(), comments.get()))
                return false;

            comments.release();   // the chain owns it now

            replaced = true;
            break;
        }
    }
    while (FLAC__metadata_iterator_next (iterator.get()));

    if (! replaced)
    {
        FLAC__metadata_iterator_init (iterator.get(), chain.get());   // at the stream information

        if (! FLAC__metadata_iterator_insert_block_after (iterator.get(), comments.get()))
            return false;

        comments.release();
    }

    FLAC__metadata_chain_sort_padding (chain.get());
    return FLAC__metadata_chain_write (chain.get(), true, false);
}
}
