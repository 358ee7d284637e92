/*
 * Builds a small subgraph, switch over projection over transform over text, and keeps it current
 * with two update callbacks. The switch's callback copies the user's flag to the child and then
 * traverses on, so the text's callback rewrites the rate only while the overlay is shown.
 */
#include "Hud.h"

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Projection>

#include <cstdio>

Hud::Hud(KbmCB* control, const double* rate) : _text(new osgText::Text)
{
    _text->setFont("arial.ttf");
    // Units are fractions of the viewport: 1% from the left, 95% up, letters 1.5% of its height.
    _text->setPosition(osg::Vec3(0.01f, 0.95f, 0.0f));
    _text->setCharacterSize(0.015f, 1.0f);
    _text->setFontResolution(100, 100);
    // Puts every glyph in the atlas now, in one order; the first update writes the rate.
    _text->setText(characters);
    _text->setUpdateCallback(new FrameRateUpdate(rate));

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(_text.get());

    // Absolute, so the camera's view matrix does not move the text.
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    transform->setMatrix(osg::Matrix::identity());
    transform->addChild(geode.get());

    osg::ref_ptr<osg::Projection> projection = new osg::Projection(osg::Matrixd::ortho2D(0.0, 1.0, 0.0, 1.0));
    projection->addChild(transform.get());

    setUpdateCallback(new HudSwitchCallback(control));
    // Must stay the first child: the switch callback addresses it as index 0.
    addChild(projection.get());
}

Hud::~Hud() = default;

Hud::HudSwitchCallback::HudSwitchCallback(KbmCB* control) : _kbm(control) {}

Hud::HudSwitchCallback::~HudSwitchCallback() = default;

void Hud::HudSwitchCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    if (auto* overlay = dynamic_cast<osg::Switch*>(node))
        overlay->setValue(0, _kbm->showFrameRate.load());
    // A node callback replaces the default traversal, so without this call the text would never
    // update. Coming after setValue, it follows the new setting at once.
    traverse(node, nv);
}

Hud::FrameRateUpdate::FrameRateUpdate(const double* rate) : _rate(rate) {}

Hud::FrameRateUpdate::~FrameRateUpdate() = default;

void Hud::FrameRateUpdate::update(osg::NodeVisitor*, osg::Drawable* drawable)
{
    auto* text = dynamic_cast<osgText::Text*>(drawable);
    if (!text)
        return;
    char buffer[128];
    // The width of 4 pads short rates: 7.5 gives " 7.5 Hz", 144.04 gives "144.0 Hz".
    std::snprintf(buffer, sizeof buffer, "%4.1lf Hz", *_rate);
    text->setText(buffer);
}
