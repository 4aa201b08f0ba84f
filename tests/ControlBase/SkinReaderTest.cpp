// The skin document rules: definitions and their name spaces, looks and
// look lists, the control tree with its layout and fonts, and bad input.
#include "ControlBase/ControlFactory.h"

#include "SkinTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Oryx {
namespace {

using skin_test::Narrow;
using skin_test::ParseSkin;
using skin_test::Utf16Document;
using skin_test::WithoutLine;

// Definitions used by the tests below.
const std::string kDefinitions = R"(
  <Colorizers>
    <Colorizer Name="Red" ColorType="SolidFill" Color="0x80FF0000"/>
    <Colorizer Name="Red" ColorType="SolidFill" Color="0xFF00FF00"/>
    <Colorizer Name="NoColor" ColorType="SolidFill"/>
    <Colorizer Name="Fade" ColorType="LinearGradient" Color="0xFF000000" GradientEndColor="0xFFFFFFFF"
               GradientStartX="0" GradientStartY="0.25" GradientEndX="1" GradientEndY="0.75"/>
    <Colorizer Name="Plain" ColorType="Other" Color="FF0000" GradientEndColor="0xFFFFFFFF" GradientEndX="1"/>
  </Colorizers>
  <Parts>
    <Part Name="Fill" Width="64" Height="0x40" ResizeType="Tile" ColorizerName="Red" ColorizerAlphaMod="0.5"/>
    <Part Name="Fill" Width="1" Height="1" ResizeType="Stretch" ColorizerName="Red"/>
    <Part Name="Cut" Width="0x10" Height="12" ResizeType="Center" ImageFile="Skin.png" ImageLocX="0x65" ImageLocY="1"
          ColorizerMaskFile="Mask.png" MaskLocX="3" MaskLocY="4"/>
    <Part Name="NoLocY" Width="4" Height="4" ResizeType="Stretch" ImageFile="Skin.png" ImageLocX="0"/>
    <Part Name="LaterColorizer" Width="4" Height="4" ResizeType="Stretch" ColorizerName="Blue"/>
    <Part Name="NoResize" Width="4" Height="4" ColorizerName="Red"/>
    <Part Name="OddResize" Width="4" Height="4" ResizeType="stretch" ColorizerName="Red"/>
    <Part Name="MaskWithoutY" Width="4" Height="4" ResizeType="Tile" ColorizerName="Red" ColorizerMaskFile="M.png" MaskLocX="1"/>
  </Parts>
  <Colorizers>
    <Colorizer Name="Blue" ColorType="SolidFill" Color="0xFF0000FF"/>
  </Colorizers>
  <Looks>
    <Look Name="Combo">
      <ClientPart Name="Fill" OffsetLeft="4" OffsetTop="0" OffsetRight="-13" OffsetBottom="0"/>
      <NonClientParts>
        <NonClientPart Name="Cut" OffsetTop="0" OffsetRight="0"/>
        <NonClientPart Name="Fill" OffsetLeft="0" OffsetTop="10" OffsetBottom="-12" Width="0x0A"/>
        <NonClientPart Name="Unknown" OffsetLeft="0"/>
        <NonClientPart OffsetLeft="0"/>
        <NonClientPart Name="Cut" Height="5"/>
      </NonClientParts>
      <TextProperties TextLeftRel="0" TextLeftAbs="7" TextRightRel="1" TextRightAbs="-16" TextHAlign="0.5"
                      TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5"
                      TextForegroundPart="Fill"/>
    </Look>
    <Look Name="Combo">
      <ClientPart Name="Cut" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
    </Look>
    <Look Name="Broken">
      <ClientPart Name="NoLocY" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="7" TextRightRel="1" TextRightAbs="-16" TextHAlign="0.5"
                      TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0"
                      TextForegroundPart="Fill"/>
    </Look>
    <Look Name="OtherText">
      <ClientPart Name="Fill" OffsetLeft="0" OffsetTop="0" OffsetRight="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0"
                      TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0"
                      TextForegroundPart="Missing"/>
    </Look>
  </Looks>
  <LookLists>
    <LookList Name="Three" NumLooks="3">
      <Look Name="Combo" Index="0"/>
      <Look Name="Broken" Index="2"/>
      <Look Name="Combo" Index="5"/>
      <Look Name="Nothing" Index="1"/>
    </LookList>
    <LookList Name="Three" NumLooks="7">
      <Look Name="Combo" Index="1"/>
    </LookList>
    <LookList Name="NoCount"><Look Name="Combo" Index="0"/></LookList>
    <LookList Name="Sixteen" NumLooks="0x10"/>
  </LookLists>
)";

// Wraps a skin body in the XML declaration, the Corvane_Skin_Definitions root and an Application
// element named Kestrel. Every parse made through it therefore sets the application name checked
// at 227 and the root descriptor name checked at 385. The body is pasted between the Application
// element and the closing root tag, so it must be well-formed element content.
std::string Document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Corvane_Skin_Definitions>\n"
           "<Application Name=\"Kestrel\"/>\n" +
           body + "\n</Corvane_Skin_Definitions>\n";
}

// Each test gets a new factory, so definitions and errors never carry over between tests. Parse,
// Root and TopLevel are short forms of the factory calls that the assertions repeat.
class SkinReader : public ::testing::Test {
protected:
    // Returns ParseSkin's result unchanged. In these tests that is S_OK, or E_FAIL for a malformed
    // document or a bad SubControl.
    ORYXRESULT Parse(const std::string& body) { return ParseSkin(*factory, Document(body)); }
    // Index 0 is the first top-level Skin element read. Each one yields its own root descriptor.
    RCPtr<LControlDescriptor> Root(std::int32_t index = 0) const { return factory->GetRootDescriptor(index); }
    // Searches only the current top-level skin's tree. EachTopLevelSkinIsATree shows that "y" in
    // the second skin is found only after SetCurrentSkinIndex(1).
    RCPtr<LControlDescriptor> TopLevel(const char16_t* name) const {
        return factory->FindTopLevelDescriptor(name);
    }

    // Load is never called on this factory, so no source folder is known. That is why image file
    // names come back exactly as written.
    RCPtr<LControlFactory> factory{new LControlFactory(u"Unnamed")};
};

// There are two "Red" definitions and the first one wins. "NoColor" lacks a Color and is dropped.
// A ColorType other than LinearGradient is read as Solid, and any gradient attributes on it are
// ignored.
TEST_F(SkinReader, ColorizersKeepTheFirstDefinitionAndReadGradientsOnlyForGradients) {
    ASSERT_EQ(Parse(kDefinitions), S_OK);
    EXPECT_EQ(factory->GetApplicationName(), String(u"Kestrel"));

    const RCPtr<LColorizer> red = factory->FindColorizer(u"Red");
    ASSERT_TRUE(red);
    EXPECT_EQ(red->type, LColorizer::Solid);
    EXPECT_EQ(red->color.Pack(), 0x80FF0000u);
    EXPECT_FALSE(factory->FindColorizer(u"NoColor"));

    const RCPtr<LColorizer> fade = factory->FindColorizer(u"Fade");
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->type, LColorizer::LinearGradient);
    EXPECT_EQ(fade->endColor.Pack(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(fade->startY, 0.25f);
    EXPECT_FLOAT_EQ(fade->endY, 0.75f);

    const RCPtr<LColorizer> plain = factory->FindColorizer(u"Plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type, LColorizer::Solid);
    // "FF0000" has no 0x prefix and is still read as hex. Nothing is added to it, so the packed
    // value is 0x00FF0000.
    EXPECT_EQ(plain->color.Pack(), 0x00FF0000u);
    EXPECT_EQ(plain->endColor.Pack(), 0u);
    EXPECT_FLOAT_EQ(plain->endX, 0.0f);
    // The count is Red, Fade and Plain, plus Blue from the second Colorizers block. The duplicate
    // Red and NoColor are not counted.
    EXPECT_EQ(factory->GetColorizerCount(), 4);
}

// The first "Fill" (64 by 64, Tile, alpha 0.5) is kept and the second is ignored. The parts that
// survive are Fill, Cut, OddResize and MaskWithoutY, which gives the count of 4 at 283.
TEST_F(SkinReader, PartsNeedTheirAttributesAndSomethingToDraw) {
    ASSERT_EQ(Parse(kDefinitions), S_OK);

    const RCPtr<LVisualPartDescriptor> fill = factory->FindPart(u"Fill");
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->width, 64);
    // Width and Height accept hex as well as decimal.
    EXPECT_EQ(fill->height, 64); // "0x40"
    EXPECT_EQ(fill->resizeType, LVisualPartDescriptor::Tile);
    EXPECT_EQ(fill->colorizer, factory->FindColorizer(u"Red"));
    EXPECT_FLOAT_EQ(fill->colorizerAlpha, 0.5f);
    EXPECT_FALSE(fill->image.IsSet());

    const RCPtr<LVisualPartDescriptor> cut = factory->FindPart(u"Cut");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->resizeType, LVisualPartDescriptor::Center);
    EXPECT_EQ(Narrow(cut->image.fileName), "Skin.png"); // the factory read no source yet: no prefix
    EXPECT_EQ(cut->image.x, 0x65);
    EXPECT_EQ(cut->image.y, 1);
    // The image rectangle takes its size from the part's Width "0x10" (16) and Height 12. Only its
    // position comes from ImageLocX and ImageLocY.
    EXPECT_EQ(cut->image.width, 16);
    EXPECT_EQ(cut->image.height, 12);
    // Without a ColorizerAlphaMod attribute the alpha is 1.
    EXPECT_FLOAT_EQ(cut->colorizerAlpha, 1.0f);
    EXPECT_EQ(Narrow(cut->mask.fileName), "Mask.png");
    EXPECT_EQ(cut->mask.x, 3);
    EXPECT_EQ(cut->mask.y, 4);

    EXPECT_FALSE(factory->FindPart(u"NoLocY"));         // no image, no colorizer
    // Colorizer names are resolved when the part is read. Blue comes later in the document, so
    // LaterColorizer refers to nothing and is dropped, even though Blue exists by the end of the
    // parse.
    EXPECT_FALSE(factory->FindPart(u"LaterColorizer")); // defined after the part
    // A missing ResizeType drops the whole part.
    EXPECT_FALSE(factory->FindPart(u"NoResize"));
    ASSERT_TRUE(factory->FindPart(u"OddResize"));
    // The lower-case "stretch" still gives Stretch.
    EXPECT_EQ(factory->FindPart(u"OddResize")->resizeType, LVisualPartDescriptor::Stretch);
    ASSERT_TRUE(factory->FindPart(u"MaskWithoutY"));
    // A mask needs both MaskLocX and MaskLocY. With only X the part is kept but its mask is left
    // unset.
    EXPECT_FALSE(factory->FindPart(u"MaskWithoutY")->mask.IsSet());
    EXPECT_EQ(factory->GetPartCount(), 4);
}

// The first "Combo" look wins. Its ClientPart gives all four offsets, so it is anchored on every
// side with left 4 and right -13.
TEST_F(SkinReader, LooksDockTheirPartsAndPlaceTheirText) {
    ASSERT_EQ(Parse(kDefinitions), S_OK);

    const RCPtr<LLookDescriptor> combo = factory->FindLook(u"Combo");
    ASSERT_TRUE(combo);
    ASSERT_TRUE(combo->clientPart);
    EXPECT_EQ(combo->clientPart->part, factory->FindPart(u"Fill")); // the first "Combo" stays
    EXPECT_EQ(combo->clientPart->anchors, LDockedPart::All);
    EXPECT_EQ(combo->clientPart->left, 4);
    EXPECT_EQ(combo->clientPart->right, -13);

    ASSERT_EQ(combo->nonClientParts.GetCount(), 3); // unknown and nameless parts are skipped
    const LDockedPart& cap = *combo->nonClientParts[0];
    // Anchors follow which Offset attributes are present. This part has only OffsetTop and
    // OffsetRight, so it gets Top and Right.
    EXPECT_EQ(cap.anchors, LDockedPart::Top | LDockedPart::Right);
    EXPECT_FALSE(cap.hasFixedWidth);
    EXPECT_FALSE(cap.hasFixedHeight);
    const LDockedPart& edge = *combo->nonClientParts[1];
    // OffsetLeft, OffsetTop and OffsetBottom give three anchors. Width "0x0A" makes this a fixed
    // width of 10.
    EXPECT_EQ(edge.anchors, LDockedPart::Left | LDockedPart::Top | LDockedPart::Bottom);
    EXPECT_EQ(edge.top, 10);
    EXPECT_EQ(edge.bottom, -12);
    EXPECT_TRUE(edge.hasFixedWidth);
    EXPECT_EQ(edge.width, 10);
    const LDockedPart& centred = *combo->nonClientParts[2];
    // The second "Cut" entry has no offsets at all, so it has no anchors. Only its fixed height of
    // 5 is set.
    EXPECT_EQ(centred.anchors, 0);
    EXPECT_TRUE(centred.hasFixedHeight);
    EXPECT_EQ(centred.height, 5);

    EXPECT_TRUE(combo->hasTextProperties);
    EXPECT_EQ(combo->textLeftAbs, 7);
    EXPECT_FLOAT_EQ(combo->textRightRel, 1.0f);
    EXPECT_EQ(combo->textRightAbs, -16);
    EXPECT_FLOAT_EQ(combo->textHAlign, 0.5f);
    EXPECT_EQ(combo->textForegroundPart, factory->FindPart(u"Fill"));

    // A part that was not created, a missing attribute, an unknown
    // foreground part: the element is ignored.
    const RCPtr<LLookDescriptor> broken = factory->FindLook(u"Broken");
    ASSERT_TRUE(broken);
    // The client part of Broken names NoLocY, a part that was never created. Its TextProperties
    // lack TextVAlign.
    EXPECT_FALSE(broken->clientPart);
    EXPECT_FALSE(broken->hasTextProperties);
    const RCPtr<LLookDescriptor> other = factory->FindLook(u"OtherText");
    ASSERT_TRUE(other);
    // The ClientPart of OtherText lacks OffsetBottom. Its TextForegroundPart "Missing" names no
    // part.
    EXPECT_FALSE(other->clientPart);
    EXPECT_FALSE(other->hasTextProperties);
}

// List "Three" has 3 slots. Index 0 gets Combo and index 2 gets Broken. Index 5 lies past the end,
// and "Nothing" is not a known look, so slot 1 stays empty.
TEST_F(SkinReader, LookListsFillTheirSlotsOnce) {
    ASSERT_EQ(Parse(kDefinitions), S_OK);

    const RCPtr<LLookList> three = factory->FindLookList(u"Three");
    ASSERT_TRUE(three);
    ASSERT_EQ(three->GetCount(), 3); // the repeated definition changes nothing
    EXPECT_EQ((*three)[0], factory->FindLook(u"Combo"));
    EXPECT_FALSE((*three)[1]); // unknown look, and the repeated list's look is ignored
    EXPECT_EQ((*three)[2], factory->FindLook(u"Broken"));

    // A list without NumLooks is not created.
    EXPECT_FALSE(factory->FindLookList(u"NoCount"));
    ASSERT_TRUE(factory->FindLookList(u"Sixteen"));
    // "0x10" as NumLooks gives 16 empty slots.
    EXPECT_EQ(factory->FindLookList(u"Sixteen")->GetCount(), 16);
}

// A single top-level Skin carries the font. It holds "main", whose nested skin uses list "Three"
// and has the children c, a, b, d and e with mixed LayoutOrder values, and a separate "menu".
const std::string kTree = R"(
  <Skins>
    <Skin Name="Main" FontName="Arial" FontSize="9" FontStyle="0">
      <SubControl Class="Test.Panel" Name="main" TabStop="3" IsVisible="False" Z_Order="0x10"
                  XPositionToControl="Screen" YPositionToControl="Active Window" XSizeAbs="324" YSizeAbs="200"
                  XMinSizeAbs="324" XMaxSizeToControl="Children" XMaxSizeRel="1" XMaxSizeAbs="2">
        <Skin Name="mainSkin" LookList="Three">
          <SubControl Class="Test.Label" Name="c" LayoutOrder="0x12345" TabStop="2" IsVisible="true"/>
          <SubControl Class="Test.Label" Name="a" LayoutOrder="0x10" XPositionToControl="b" XPositionRel="1"
                      XPositionAbs="20" XSizeToControl="Client" XSizeRel="0.5" YSizeToControl="b"
                      XPlacementAnchor="0.5" XIsDocked="True" ClipToParent="False" TextOverflowXType="Expand"
                      TextOverflowYType="Wrap" TextDecoration="underline" FontName="Arial" FontSize="1.5"
                      FontSizeIsRelative="True" FontStyle="0x1" FontInheritsFromParent="True">
            <Skin Name="aSkin" LookList="Missing"/>
          </SubControl>
          <SubControl Class="Test.Label" Name="b" LayoutOrder="1" IsVisible="True" FontSizeIsRelative="True">
            <Skin Name="bSkin"/>
          </SubControl>
          <SubControl Class="Test.Label" Name="d" LayoutOrder="1" TextOverflowXType="Wrap" TextOverflowYType="Expand">
            <Skin Name="dSkin">
              <LookList Name="Own" NumLooks="2"><Look Name="Combo" Index="1"/></LookList>
            </Skin>
          </SubControl>
          <SubControl Class="Test.Label" Name="e" LayoutOrder="1">
            <Skin Name="eSkin"><LookList Name="Three" NumLooks="1"/></Skin>
          </SubControl>
        </Skin>
      </SubControl>
      <SubControl Class="Test.Menu" Name="menu" LayoutOrder="999" IsVisible="False"/>
    </Skin>
  </Skins>
)";

// Each top-level Skin becomes a root descriptor. Its class is "Application" and its name comes
// from the Application element. Its skin takes the font attributes of the Skin element, and its
// children are the SubControls directly inside that element.
TEST_F(SkinReader, TopLevelSkinsStartTreesWithTheirFont) {
    ASSERT_EQ(Parse(kDefinitions + kTree), S_OK);
    ASSERT_EQ(factory->GetTopLevelSkinCount(), 1);
    const RCPtr<LControlDescriptor> root = Root();
    EXPECT_EQ(Narrow(root->className), "Application");
    EXPECT_EQ(Narrow(root->name), "Kestrel");
    ASSERT_TRUE(root->skin);
    EXPECT_EQ(Narrow(root->skin->name), "Main");
    EXPECT_EQ(Narrow(root->skin->fontName), "Arial");
    EXPECT_FLOAT_EQ(root->skin->fontSize, 9.0f);
    EXPECT_EQ(root->skin->fontStyle, 0);
    ASSERT_EQ(root->children.GetCount(), 2);
    EXPECT_EQ(Narrow(root->children[0]->name), "main");
    EXPECT_EQ(Narrow(root->children[1]->name), "menu");
    EXPECT_EQ(root->children[0]->parent, root);
}

// On a top-level control, TabStop 3 is read as 0 and IsVisible "False" is read as visible.
TEST_F(SkinReader, TopLevelControlsKeepTabStopZeroAndStartVisible) {
    ASSERT_EQ(Parse(kDefinitions + kTree), S_OK);
    const RCPtr<LControlDescriptor> main = TopLevel(u"main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->layout->tabStop, 0);
    EXPECT_TRUE(main->layout->visible);
    EXPECT_TRUE(TopLevel(u"menu")->layout->visible);
    // Below the top level both are read; only "True" is true.
    EXPECT_EQ(main->FindChild(u"c")->layout->tabStop, 2);
    // The lower-case "true" leaves c invisible.
    EXPECT_FALSE(main->FindChild(u"c")->layout->visible);
    EXPECT_TRUE(main->FindChild(u"b")->layout->visible);
}

// The assertions below cover main's attributes, a's explicit values, d's overflow pair and c's
// defaults.
TEST_F(SkinReader, LayoutAttributesAndDefaults) {
    ASSERT_EQ(Parse(kDefinitions + kTree), S_OK);
    const RCPtr<LControlDescriptor> main = TopLevel(u"main");
    const LLayoutDescriptor& m = *main->layout;
    // Z_Order is decimal only. LayoutOrder accepts hex, as the 16 at 426 shows.
    EXPECT_EQ(m.zOrder, 0); // "0x10" is not a decimal integer
    // XPositionToControl "Screen" gives PositionParent and "Active Window" gives PositionClient.
    EXPECT_EQ(m.xPosition.reference, LLayoutDescriptor::PositionParent);
    EXPECT_EQ(m.yPosition.reference, LLayoutDescriptor::PositionClient);
    EXPECT_DOUBLE_EQ(m.xSize.abs, 324.0);
    // XSizeAbs with no XSizeToControl keeps the SizeSelf reference.
    EXPECT_EQ(m.xSize.reference, LLayoutDescriptor::SizeSelf);
    EXPECT_DOUBLE_EQ(m.xMin.abs, 324.0);
    EXPECT_FALSE(m.xMin.named);
    // "Children" is kept as a name with the named flag set, rather than being turned into a
    // reference kind.
    EXPECT_TRUE(m.xMax.named);
    EXPECT_EQ(Narrow(m.xMax.referenceName), "Children");
    EXPECT_FLOAT_EQ(m.xMax.rel, 1.0f);

    const LLayoutDescriptor& a = *main->FindChild(u"a")->layout;
    EXPECT_EQ(a.layoutOrder, 16);
    // A control name in XPositionToControl gives PositionControl and stores that name.
    EXPECT_EQ(a.xPosition.reference, LLayoutDescriptor::PositionControl);
    EXPECT_EQ(Narrow(a.xPosition.referenceName), "b");
    EXPECT_FLOAT_EQ(a.xPosition.rel, 1.0f);
    EXPECT_DOUBLE_EQ(a.xPosition.abs, 20.0);
    EXPECT_FLOAT_EQ(a.xPosition.anchor, 0.5f);
    EXPECT_EQ(a.xSize.reference, LLayoutDescriptor::SizeClient);
    EXPECT_FLOAT_EQ(a.xSize.rel, 0.5f);
    EXPECT_EQ(a.ySize.reference, LLayoutDescriptor::SizeControl);
    // YSizeToControl names b, but no YSizeAbs is given, so abs keeps the default of 40, the same
    // as c at 454.
    EXPECT_DOUBLE_EQ(a.ySize.abs, 40.0);
    EXPECT_TRUE(a.xDocked);
    EXPECT_FALSE(a.yDocked);
    EXPECT_FALSE(a.clipToParent);
    EXPECT_EQ(a.textOverflowX, LLayoutDescriptor::OverflowExpand);
    EXPECT_EQ(a.textOverflowY, LLayoutDescriptor::OverflowClip); // "Wrap" keeps "Clip"
    EXPECT_EQ(Narrow(a.textDecoration), "underline");

    const LLayoutDescriptor& d = *main->FindChild(u"d")->layout;
    // d gives "Wrap" for X, which is accepted. Its "Expand" for Y is read as well.
    EXPECT_EQ(d.textOverflowX, LLayoutDescriptor::OverflowWrap);
    EXPECT_EQ(d.textOverflowY, LLayoutDescriptor::OverflowExpand);

    // Defaults.
    const LLayoutDescriptor& c = *main->FindChild(u"c")->layout;
    // c sets no layout attributes, so every value here is a default.
    EXPECT_TRUE(c.clipToParent);
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.xPosition.reference, LLayoutDescriptor::PositionClient);
    EXPECT_EQ(c.xSize.reference, LLayoutDescriptor::SizeSelf);
    EXPECT_DOUBLE_EQ(c.xSize.abs, 16.0);
    EXPECT_DOUBLE_EQ(c.ySize.abs, 40.0);
    EXPECT_DOUBLE_EQ(c.xMax.abs, 0.0);
    EXPECT_FALSE(c.xMax.named);
    EXPECT_EQ(c.textOverflowX, LLayoutDescriptor::OverflowClip);
    EXPECT_FALSE(main->FindChild(u"c")->skin); // no nested Skin: no skin
}

// Children are ordered by LayoutOrder: b, d and e (all 1), then a (16), then c. Equal keys keep
// their document order, so b stays ahead of d and e.
TEST_F(SkinReader, ChildrenAreSortedByLayoutOrderKeepingDocumentOrderAmongEquals) {
    ASSERT_EQ(Parse(kDefinitions + kTree), S_OK);
    const RCPtr<LControlDescriptor> main = TopLevel(u"main");
    std::string order;
    for (const RCPtr<LControlDescriptor>& child : main->children)
        order += Narrow(child->name);
    EXPECT_EQ(order, "bdeac"); // 1, 1, 1, 0x10, 0x1234
    // The sort keeps every child's parent link pointing at main.
    for (const RCPtr<LControlDescriptor>& child : main->children)
        EXPECT_EQ(child->parent, main);
}

// mainSkin names list "Three" but gives no font. Its font name stays empty and its style is -1.
TEST_F(SkinReader, NestedSkinsTakeTheSubControlsFontAndLookList) {
    ASSERT_EQ(Parse(kDefinitions + kTree), S_OK);
    const RCPtr<LControlDescriptor> main = TopLevel(u"main");
    ASSERT_TRUE(main->skin);
    EXPECT_EQ(main->skin->lookList, factory->FindLookList(u"Three"));
    EXPECT_TRUE(main->skin->fontName.IsEmpty());
    EXPECT_EQ(main->skin->fontStyle, -1);

    // The nested skin takes FontName, FontSize, FontStyle and the related flags from the enclosing
    // SubControl's attributes. FontStyle "0x1" is read as 1. LookList "Missing" gives no list.
    const LSkinDescriptor& a = *main->FindChild(u"a")->skin;
    EXPECT_FALSE(a.lookList);
    EXPECT_EQ(Narrow(a.fontName), "Arial");
    EXPECT_FLOAT_EQ(a.fontSize, 1.5f);
    EXPECT_TRUE(a.fontSizeIsRelative);
    EXPECT_EQ(a.fontStyle, 1);
    EXPECT_TRUE(a.fontInheritsFromParent);

    // Relative size without a size is not relative.
    EXPECT_FALSE(main->FindChild(u"b")->skin->fontSizeIsRelative);

    // A look list inside a control's skin becomes that skin's, new or not.
    const RCPtr<LLookList> own = factory->FindLookList(u"Own");
    // The LookList inside dSkin is registered with the factory as "Own", and its Combo fills slot
    // 1.
    ASSERT_TRUE(own);
    EXPECT_EQ(main->FindChild(u"d")->skin->lookList, own);
    EXPECT_EQ((*own)[1], factory->FindLook(u"Combo"));
    // A list that already exists is looked up rather than defined again, so eSkin gets the
    // existing "Three".
    EXPECT_EQ(main->FindChild(u"e")->skin->lookList, factory->FindLookList(u"Three"));
}

// Stray text inside a SubControl is dropped. A CreateParam without an ID is skipped, which leaves
// 3 parameters. A control with no CreateParamList has no parameter table at all.
TEST_F(SkinReader, CreateParametersJoinTheirTextAndOnlyThere) {
    const std::string tree = R"(
      <Skins><Skin Name="S">
        <SubControl Class="Test.Panel" Name="p">
          stray text
          <CreateParamList>
            <CreateParam ID="DEFER_CREATE">  TRUE  </CreateParam>
            <CreateParam ID="TEXT">a&amp;b
c</CreateParam>
            <CreateParam ID="EMPTY"/>
            <CreateParam>ignored</CreateParam>
          </CreateParamList>
        </SubControl>
        <SubControl Class="Test.Panel" Name="q"/>
      </Skin></Skins>)";
    ASSERT_EQ(Parse(tree), S_OK);
    const RCPtr<LControlDescriptor> p = TopLevel(u"p");
    ASSERT_TRUE(p->createParameters);
    EXPECT_EQ(p->createParameters->GetCount(), 3);
    // The text is kept exactly, surrounding spaces included. GetCreateFlag still reads this value
    // as true.
    EXPECT_EQ(Narrow(*p->GetCreateParameter(u"DEFER_CREATE")), "  TRUE  ");
    EXPECT_TRUE(p->GetCreateFlag(u"DEFER_CREATE"));
    // The entity is decoded and the line break inside the element is kept.
    EXPECT_EQ(Narrow(*p->GetCreateParameter(u"TEXT")), "a&b\nc");
    EXPECT_EQ(Narrow(*p->GetCreateParameter(u"EMPTY")), "");
    // An empty parameter reads as false.
    EXPECT_FALSE(p->GetCreateFlag(u"EMPTY"));
    EXPECT_FALSE(TopLevel(u"q")->createParameters);
}

// Each FontLocale sets the language for the FontXLat entries that follow it. Only entries for the
// language given to Load are applied. Courier has no entry, so it never changes.
TEST_F(SkinReader, FontTranslationsApplyOnlyForTheLoadedLanguage) {
    const std::string tree = R"(
      <Skins><Skin Name="S" FontName="Arial" FontSize="9">
        <FontLocale LCID="0x0411"/>
        <FontXLat Name="Arial" XLat="MS UI Gothic"/>
        <FontXLat Name="Tahoma" XLat="Meiryo"/>
        <FontLocale LCID="0x0407"/>
        <FontXLat Name="Tahoma" XLat="Verdana"/>
        <SubControl Class="Test.Label" Name="l" FontName="Tahoma"><Skin Name="l"/></SubControl>
        <SubControl Class="Test.Label" Name="m" FontName="Courier"><Skin Name="m"/></SubControl>
      </Skin></Skins>)";
    // Language passed to Load, the expected font of the root skin, and the expected font of label
    // "l".
    struct Case {
        std::int32_t language;
        const char* rootFont;
        const char* labelFont;
    };
    const Case cases[] = {
        {0x0411, "MS UI Gothic", "Meiryo"},
        {0x0407, "Arial", "Verdana"},
        {0x0409, "Arial", "Tahoma"},
        {0x0011, "Arial", "Tahoma"}, // the language as loaded, not its primary language
    };
    for (const Case& c : cases) {
        // The language is the one given to Load.
        RCPtr<LControlFactory> reader(new LControlFactory);
        skin_test::TempFolder folder;
        // The string-table files are written as minimal UTF-16 documents next to Skins.xml, so
        // that Load returns S_OK.
        folder.Write("StringTables.xml", Utf16Document(u"<T/>"));
        folder.Write("FrameworkStrings.xml", Utf16Document(u"<T/>"));
        folder.Write("Skins.xml", Document(tree));
        ASSERT_EQ(reader->Load(String(folder.Path().c_str()), c.language), S_OK) << c.language;
        EXPECT_EQ(Narrow(reader->GetRootDescriptor(0)->skin->fontName), c.rootFont) << c.language;
        EXPECT_EQ(Narrow(reader->FindTopLevelDescriptor(u"l")->skin->fontName), c.labelFont) << c.language;
        EXPECT_EQ(Narrow(reader->FindTopLevelDescriptor(u"m")->skin->fontName), "Courier") << c.language;
    }
}

// The unknown Gadgets element, the unknown attributes Colour, Unknown and Shape, stray text, and
// the Widget and Frobnicate elements are all skipped. The known XSizeAbs is still read.
TEST_F(SkinReader, UnknownElementsAttributesAndTextAreIgnored) {
    const std::string tree = R"(
      <Gadgets><Gadget Name="x"/></Gadgets>
      <Skins Colour="red">some text
        <Skin Name="S" Unknown="1">
          <Widget/>
          <SubControl Class="Test.Label" Name="l" Shape="round" XSizeAbs="30"><Frobnicate/></SubControl>
        </Skin>
      </Skins>)";
    ASSERT_EQ(Parse(kDefinitions + tree), S_OK);
    ASSERT_TRUE(TopLevel(u"l"));
    EXPECT_DOUBLE_EQ(TopLevel(u"l")->layout->xSize.abs, 30.0);
    // Frobnicate does not become a child descriptor.
    EXPECT_TRUE(TopLevel(u"l")->children.IsEmpty());
}

// The outer root's Name is never read. Only the nested Application element sets the name.
TEST_F(SkinReader, TheRootElementIsSkippedWhateverItsName) {
    // Its attributes and name do not matter; a second Application renames.
    ASSERT_EQ(ParseSkin(*factory, "<Application Name=\"NotRead\"><Application Name=\"Read\"/></Application>"),
              S_OK);
    EXPECT_EQ(Narrow(factory->GetApplicationName()), "Read");
}

// Either attribute missing makes ParseSkin return E_FAIL at that element. The error text names the
// failing function and source file, and it is compared after WithoutLine removes the line part.
TEST_F(SkinReader, ASubControlWithoutClassOrNameEndsTheRead) {
    for (const char* element : {R"(<SubControl Name="x"/>)", R"(<SubControl Class="Test.Label"/>)"}) {
        // Each element is tried on a new factory, so the state read in one pass cannot satisfy the
        // next.
        RCPtr<LControlFactory> reader(new LControlFactory);
        const std::string body = kDefinitions + R"(<Skins><Skin Name="S">
            <SubControl Class="Test.Label" Name="before"/>
            )" + element + R"(
            <SubControl Class="Test.Label" Name="after"/>
          </Skin></Skins>
          <Colorizers><Colorizer Name="Late" ColorType="SolidFill" Color="0xFF000000"/></Colorizers>)";
        EXPECT_EQ(ParseSkin(*reader, Document(body)), E_FAIL) << element;
        EXPECT_EQ(WithoutLine(Narrow(reader->GetLastErrorText())),
                  "Runtime Error : Bad Subcontrol Element : Oryx::LControlFactory::XMLStartElement : "
                  "ControlBase/ControlFactory");
        EXPECT_GT(reader->GetLastErrorLine(), 0);
        // What was read before stays.
        EXPECT_TRUE(reader->FindColorizer(u"Red"));
        EXPECT_TRUE(reader->FindTopLevelDescriptor(u"before"));
        // Parsing stops at the bad SubControl. "after" and the Colorizers block that follows it
        // are never read.
        EXPECT_FALSE(reader->FindTopLevelDescriptor(u"after"));
        EXPECT_FALSE(reader->FindColorizer(u"Late"));
    }
}

TEST_F(SkinReader, MalformedDocumentsKeepTheParsersErrorAndLine) {
    const std::string text =
        "<Root>\n<Colorizers>\n<Colorizer Name=\"a\" ColorType=\"SolidFill\" Color=\"0xFF000000\"/>\n"
        "</Parts>\n</Root>\n";
    EXPECT_EQ(ParseSkin(*factory, text), E_FAIL);
    EXPECT_EQ(Narrow(factory->GetLastErrorText()), "mismatched tag");
    EXPECT_EQ(factory->GetLastErrorLine(), 4);
    EXPECT_TRUE(factory->FindColorizer(u"a")); // read before the error

    // Empty input fails with the parser's message for a document with no elements.
    EXPECT_EQ(ParseSkin(*factory, ""), E_FAIL);
    EXPECT_EQ(Narrow(factory->GetLastErrorText()), "no element found");

    // A successful parse leaves the last error in place.
    EXPECT_EQ(ParseSkin(*factory, "<Root/>"), S_OK);
    // A later parse that succeeds does not clear the stored error text.
    EXPECT_EQ(Narrow(factory->GetLastErrorText()), "no element found");
}

// UTF-16 input is accepted, and a non-ASCII name can be looked up with the same characters.
TEST_F(SkinReader, DocumentsMayBeUtf16AndZeroTerminated) {
    const std::string utf16 =
        Utf16Document(u"<Root><Colorizers><Colorizer Name=\"Grün\" ColorType=\"SolidFill\" "
                      u"Color=\"FF00FF00\"/></Colorizers></Root>");
    EXPECT_EQ(factory->ParseXml(utf16.data(), utf16.size()), S_OK);
    EXPECT_TRUE(factory->FindColorizer(u"Grün"));

    const char* terminated =
        "<Root><Colorizers><Colorizer Name=\"Z\" ColorType=\"x\" Color=\"00\"/></Colorizers></Root>";
    // A length of 0 makes ParseXml read up to the terminating zero.
    EXPECT_EQ(factory->ParseXml(terminated, 0), S_OK);
    EXPECT_TRUE(factory->FindColorizer(u"Z"));
}

// (Under the leak checker this also shows that such a subtree, whose
// children hold it, goes with the factory.)
TEST_F(SkinReader, SubControlsOutsideASkinAreDropped) {
    // A SubControl placed directly under Skins, outside any Skin, is dropped along with its nested
    // skin and inner child. Only Skin "S" counts as a top-level skin.
    const std::string body = R"(<Skins>
        <SubControl Class="Test.Label" Name="stray"><Skin Name="strayskin">
          <SubControl Class="Test.Label" Name="inner"/>
        </Skin></SubControl>
        <Skin Name="S"><SubControl Class="Test.Label" Name="kept"/></Skin>
      </Skins>)";
    ASSERT_EQ(Parse(body), S_OK);
    ASSERT_EQ(factory->GetTopLevelSkinCount(), 1);
    EXPECT_TRUE(TopLevel(u"kept"));
    EXPECT_FALSE(TopLevel(u"stray"));
}

// Two Skin elements give two separate trees. TopLevel sees the tree of the current index, which
// starts at 0.
TEST_F(SkinReader, EachTopLevelSkinIsATree) {
    const std::string body = R"(<Skins>
        <Skin Name="One"><SubControl Class="Test.Label" Name="x"/></Skin>
        <Skin Name="Two" FontSize="0.5"><SubControl Class="Test.Label" Name="y"/></Skin>
      </Skins>)";
    ASSERT_EQ(Parse(body), S_OK);
    ASSERT_EQ(factory->GetTopLevelSkinCount(), 2);
    EXPECT_TRUE(TopLevel(u"x"));
    EXPECT_FALSE(TopLevel(u"y"));
    ASSERT_EQ(factory->SetCurrentSkinIndex(1), S_OK);
    EXPECT_TRUE(TopLevel(u"y"));
    // Index 2 is past the two skins. The call returns E_INVALIDARG and the current index stays 1.
    EXPECT_EQ(factory->SetCurrentSkinIndex(2), E_INVALIDARG);
    EXPECT_EQ(factory->GetCurrentSkinIndex(), 1);
}

} // namespace
} // namespace Oryx
