#include "plugin/ClientPrivateData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// The private data as JUCE's VST3 client writes it: a "JUCEPrivateData" tree in the binary
// form of ValueTree::writeToStream.
juce::MemoryBlock privateData (const std::function<void (juce::ValueTree&)>& fill)
{
    juce::ValueTree tree ("JUCEPrivateData");
    fill (tree);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock withBypass (const juce::var& value)
{
    return privateData ([value] (juce::ValueTree& tree) { tree.setProperty ("Bypass", value, nullptr); });
}

bool read (const juce::MemoryBlock& block)
{
    return slvx4820::readClientBypass (block.getData(), block.getSize());
}

//==============================================================================
TEST (ClientPrivateData, ReadsTheFlagAsTheClientWritesIt)
{
    EXPECT_TRUE (read (withBypass (true)));
    EXPECT_FALSE (read (withBypass (false)));

    // Numbers read as the flag juce::var makes of them.
    EXPECT_TRUE (read (withBypass (1)));
    EXPECT_FALSE (read (withBypass (0)));
    EXPECT_TRUE (read (withBypass (juce::int64 (1) << 40)));
    EXPECT_TRUE (read (withBypass (0.5)));
    EXPECT_FALSE (read (withBypass (0.0)));
}

TEST (ClientPrivateData, FindsTheFlagAmongOtherProperties)
{
    const auto block = privateData ([] (juce::ValueTree& tree)
    {
        juce::Array<juce::var> list { 1, "two", juce::Array<juce::var> { 3 } };
        tree.setProperty ("Before", juce::var (list), nullptr);
        tree.setProperty ("Bypass", true, nullptr);
        tree.setProperty ("After", juce::MemoryBlock (100, true), nullptr);
        tree.appendChild (juce::ValueTree ("Child"), nullptr);
    });

    EXPECT_TRUE (read (block));
    EXPECT_FALSE (read (privateData ([] (juce::ValueTree& tree) { tree.setProperty ("Other", true, nullptr); })));
    EXPECT_FALSE (read (privateData ([] (juce::ValueTree& tree) { tree.setProperty ("Bypass", "true", nullptr); })))
        << "text is no flag";
}

TEST (ClientPrivateData, ReadsNothingBeyondItsBytes)
{
    const auto block = withBypass (true);

    // Cut anywhere inside the property, the data is damaged: no flag, and no read past its end
    // (which AddressSanitizer would report: each piece is copied into a block of its own size).
    // Only the count of children, which is not read, comes after the property.
    const auto childCountBytes = size_t { 1 };

    for (size_t size = 0; size < block.getSize(); ++size)
    {
        const juce::MemoryBlock piece (block.getData(), size);
        EXPECT_EQ (slvx4820::readClientBypass (piece.getData(), piece.getSize()), size + childCountBytes == block.getSize())
            << size << " bytes";
    }

    EXPECT_FALSE (slvx4820::readClientBypass (nullptr, 10));
}

TEST (ClientPrivateData, IgnoresCountsThatTheDataCannotHold)
{
    // A tree that claims two billion children: JUCE's own reader reserves room for them first.
    juce::MemoryOutputStream manyChildren;
    manyChildren.writeString ("JUCEPrivateData");
    manyChildren.writeCompressedInt (1);
    manyChildren.writeString ("Bypass");
    juce::var (true).writeToStream (manyChildren);
    manyChildren.writeCompressedInt (0x7fffffff);
    EXPECT_TRUE (slvx4820::readClientBypass (manyChildren.getData(), manyChildren.getDataSize()));

    // Properties and value lengths that claim more than there is.
    juce::MemoryOutputStream manyProperties;
    manyProperties.writeString ("JUCEPrivateData");
    manyProperties.writeCompressedInt (0x7fffffff);
    manyProperties.writeString ("Bypass");
    manyProperties.writeCompressedInt (0x7fffffff);
    manyProperties.writeByte (2);
    EXPECT_FALSE (slvx4820::readClientBypass (manyProperties.getData(), manyProperties.getDataSize()));

    // An array value that claims two billion elements is skipped by its length.
    juce::MemoryOutputStream hugeArray;
    hugeArray.writeString ("JUCEPrivateData");
    hugeArray.writeCompressedInt (2);
    hugeArray.writeString ("List");
    hugeArray.writeCompressedInt (6);
    hugeArray.writeByte (7);
    hugeArray.writeCompressedInt (0x7fffffff);
    hugeArray.writeString ("Bypass");
    juce::var (true).writeToStream (hugeArray);
    hugeArray.writeCompressedInt (0);
    EXPECT_TRUE (slvx4820::readClientBypass (hugeArray.getData(), hugeArray.getDataSize()));
}

} // namespace
