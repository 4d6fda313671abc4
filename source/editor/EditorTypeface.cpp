// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorTypeface.h"

#include "BinaryData.h"

namespace
{
    // Bold adds 1 and italic adds 2, giving plain 0, bold 1, italic 2 and bold italic 3, the order
    // of the files array. Other style flags do not change the face.
    constexpr int faceIndex (int styleFlags)
    {
        return ((styleFlags & juce::Font::bold) != 0 ? 1 : 0) + ((styleFlags & juce::Font::italic) != 0 ? 2 : 0);
    }
}

tervane::EditorTypeface::EditorTypeface()
{
    const std::pair<const char*, int> files[] = {
        { BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize },
        { BinaryData::DejaVuSansBold_ttf, BinaryData::DejaVuSansBold_ttfSize },
        { BinaryData::DejaVuSansOblique_ttf, BinaryData::DejaVuSansOblique_ttfSize },
        { BinaryData::DejaVuSansBoldOblique_ttf, BinaryData::DejaVuSansBoldOblique_ttfSize },
    };

    // faces and files both hold four entries, so each embedded file becomes the typeface at its
    // own index.
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = juce::Typeface::createSystemTypefaceFor (files[i].first, (size_t) files[i].second);
}

juce::Font tervane::EditorTypeface::font (float height, int styleFlags) const
{
    // The chosen face is wrapped in a Font and set to the requested height.
    return juce::Font (faces[(size_t) faceIndex (styleFlags)]).withHeight (height);
}
