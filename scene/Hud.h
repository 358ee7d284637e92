// The frame-rate overlay: one line of text in the top-left corner, in its own
// 0..1 screen projection, shown while the user asks for it.
#pragma once

#include <KbmCB.h>
#include <Producer/Referenced.h>

#include <osg/Callback>
#include <osg/Switch>
#include <osg/ref_ptr>
#include <osgText/Text>

class Hud : public osg::Switch {
public:
    // rate is read, not owned: it must outlive the overlay.
    Hud(KbmCB* control, const double* rate);

    // Every character "%4.1lf Hz" can print, in the order the text first draws
    // them: the font's glyph atlas fills in first-use order, and at the text's
    // size the texture's small mip levels blend each glyph with its neighbours
    // there, so a fixed order makes a rate look the same whatever came before.
    static constexpr const char* characters = " -.0123456789Hafinz";

    // Shows the overlay's one child while the user asks for the frame rate.
    class HudSwitchCallback : public osg::NodeCallback {
    public:
        explicit HudSwitchCallback(KbmCB* control);
        void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

    protected:
        ~HudSwitchCallback() override;

    private:
        Producer::ref_ptr<KbmCB> _kbm;
    };

    // Writes the rate into the text at every update traversal.
    class FrameRateUpdate : public osg::Drawable::UpdateCallback {
    public:
        explicit FrameRateUpdate(const double* rate);
        void update(osg::NodeVisitor* nv, osg::Drawable* drawable) override;

    protected:
        ~FrameRateUpdate() override;

    private:
        const double* _rate;
    };

protected:
    ~Hud() override;

private:
    osg::ref_ptr<osgText::Text> _text;
};
