#pragma once

#include <juce_core/juce_core.h>

// The editor's settings file as a user finds it on disk. JUCE keeps the file common to all users
// in /var/.VorlundV2 when that can be written (as root, in CI), and otherwise the user's own in
// ~/.VorlundV2; the tests' home is a temporary folder. A test holds one of these for its whole
// run: whatever file was there before is put aside and given back afterwards.
class EditorSettingsFile
{
public:
    EditorSettingsFile()
    {
        for (auto& kept : keptFiles)
        {
            kept.hadFile = kept.file.existsAsFile();
            kept.folderExisted = kept.file.getParentDirectory().isDirectory();

            if (kept.hadFile)
                kept.file.loadFileAsData (kept.content);

            kept.file.deleteFile();
        }
    }

    ~EditorSettingsFile()
    {
        for (auto& kept : keptFiles)
        {
            if (kept.hadFile)
                kept.file.replaceWithData (kept.content.getData(), kept.content.getSize());
            else
                kept.file.deleteFile();

            if (! kept.folderExisted)
                kept.file.getParentDirectory().deleteRecursively();
        }
    }

    static juce::File location()
    {
        return juce::File ("/var").hasWriteAccess() ? commonFile() : userFile();
    }

    bool exists() const { return location().existsAsFile(); }

    void storeRatio (const juce::String& text) const
    {
        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "sizeRatio");
        value->setAttribute ("val", text);

        location().getParentDirectory().createDirectory();
        properties.writeTo (location());
    }

    // The ratio's text as stored, or empty when the file or the key is missing.
    juce::String storedRatioText() const
    {
        if (auto xml = juce::XmlDocument::parse (location()))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "sizeRatio")
                    return value->getStringAttribute ("val");

        return {};
    }

private:
    static juce::File commonFile() { return juce::File ("/var/.VorlundV2/VorlundV2.settings"); }
    static juce::File userFile() { return juce::File ("~/.VorlundV2/VorlundV2.settings"); }

    struct KeptFile
    {
        explicit KeptFile (juce::File f) : file (std::move (f)) {}

        juce::File file;
        bool hadFile = false;
        bool folderExisted = false;
        juce::MemoryBlock content;
    };

    KeptFile keptFiles[2] { KeptFile { commonFile() }, KeptFile { userFile() } };
};
