// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <expat.h>

#include <algorithm>
#include <string>
#include <string_view>

/** What expat, a conforming XML parser written elsewhere, makes of a text read as UTF-8 whatever
    its declaration says: the reference our own judgement of XML is held against. */
struct ExpatVerdict
{
    bool wellFormed = false;
    bool hasDocumentType = false;
    int deepestNesting = 0;
    bool hasNamesBeyondAscii = false;
    bool hasDeclaration = false;
    std::string version;        // as the declaration gives it
    std::string rootName;

    explicit ExpatVerdict (std::string_view text)
    {
        const auto parser = XML_ParserCreate ("UTF-8");
        XML_SetUserData (parser, this);
        XML_SetXmlDeclHandler (parser, [] (void* self, const XML_Char* v, const XML_Char*, int)
                               {
                                   auto& verdict = *static_cast<ExpatVerdict*> (self);
                                   verdict.hasDeclaration = true;
                                   verdict.version = v != nullptr ? v : "";
                               });
        XML_SetStartDoctypeDeclHandler (parser, [] (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
                                        { static_cast<ExpatVerdict*> (self)->hasDocumentType = true; });
        XML_SetElementHandler (parser,
                               [] (void* self, const XML_Char* name, const XML_Char** attributes)
                               {
                                   auto& v = *static_cast<ExpatVerdict*> (self);

                                   if (v.depth++ == 0)
                                       v.rootName = name;

                                   v.noteName (name);

                                   for (auto* a = attributes; *a != nullptr; a += 2)
                                       v.noteName (*a);

                                   v.deepestNesting = std::max (v.deepestNesting, v.depth);
                               },
                               [] (void* self, const XML_Char*) { --static_cast<ExpatVerdict*> (self)->depth; });

        XML_SetProcessingInstructionHandler (parser, [] (void* self, const XML_Char* target, const XML_Char*)
                                             { static_cast<ExpatVerdict*> (self)->noteName (target); });

        // Fed in one piece, so that expat sees the whole text before it judges.
        wellFormed = XML_Parse (parser, text.data(), (int) text.size(), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree (parser);
    }

    /** Whether XML 1.0 calls the declared version a version: "1." and digits. Expat takes any. */
    bool hasValidVersion() const
    {
        return ! hasDeclaration
            || (version.size() > 2 && version.compare (0, 2, "1.") == 0
                && std::all_of (version.begin() + 2, version.end(), [] (char c) { return c >= '0' && c <= '9'; }));
    }

private:
    void noteName (std::string_view name)
    {
        hasNamesBeyondAscii = hasNamesBeyondAscii
                           || std::any_of (name.begin(), name.end(), [] (char c) { return (unsigned char) c >= 0x80; });
    }

    int depth = 0;
};
