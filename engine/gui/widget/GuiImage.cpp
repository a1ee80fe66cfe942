#include "engine/gui/widget/GuiImage.h"

#include "engine/gui/system/GuiSystem.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiImage, "Fm3.GuiImage", GuiElement)

GuiImage::GuiImage(GuiSystem* gui, const TiXmlElement* xml)
    : GuiElement(gui, xml),
      stretchMode(StretchOff),
      colour(1.0f, 1.0f, 1.0f, 1.0f),
      imageAspect(0.0f),
      deform(1.0f),
      scale(1.0f),
      widthShare(width),
      heightShare(height)
{
}

GuiImage::GuiImage(GuiSystem* gui, const String& elementName, const String& source, int mode, float elementWidth,
                   float elementHeight, float wantedAspect, float deformFactor, float pictureScale)
    : GuiElement(gui, elementName, elementWidth, elementHeight),
      src(source),
      stretchMode(mode),
      colour(1.0f, 1.0f, 1.0f, 1.0f),
      imageAspect(wantedAspect),
      deform(deformFactor),
      scale(pictureScale),
      widthShare(elementWidth),
      heightShare(elementHeight)
{
}

GuiImage::~GuiImage() = default;

GuiElement* GuiImage::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiImage(gui, xml);
}

void GuiImage::Update(float) {}

void GuiImage::StretchHeight(float newHeight)
{
    if (CanStretchHeight())
        height = newHeight;
}

bool GuiImage::CanStretchHeight() const
{
    return stretchMode != StretchOff;
}

void GuiImage::UpdateLayout() {}

Pointer<Node> GuiImage::CreateNode(GuiSystem* system)
{
    return GuiElement::CreateNode(system);
}

void GuiImage::SetColor(const ColorRGBA& newColour)
{
    colour = newColour;
}

void GuiImage::LoadImage(GuiSystem*, const String& pictureName)
{
    src = pictureName;
}

void GuiImage::Deform() {}

Node* GuiImage::GetPicture() const
{
    return nullptr;
}

void GuiImage::PlacePicture(const Vector3f&) {}

float GuiImage::GetEffectiveAspect() const
{
    return imageAspect > 0.0f ? imageAspect : aspect;
}

GuiImage* CreateGuiImage(GuiSystem* gui, const String& name, const String& src, int stretchMode, float width,
                         float height, float aspect, float deform, float scale)
{
    if (!gui || !gui->GetElementNode(src))
        return nullptr;
    return new GuiImage(gui, name, src, stretchMode, width, height, aspect, deform, scale);
}

} // namespace Fm3
