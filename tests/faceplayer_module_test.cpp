// The face player's module unloaded: what its engine made as the module loaded
// (the class registry) and as a control ran (the object-ID table) goes with
// it, and the module loads again afresh. In a sanitizer build the leak checker
// judges as the test's process ends. This process links the system's OpenMP
// runtime itself (through ImageMagick), so that library's own start-up memory
// stays loaded and only the module's memory is in question.

#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "components/faceplayer/FacePlayerInterface.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/InprocModule.h"
#include "testsupport/TempFolder.h"
#include "testsupport/faceplayer/FacePackages.h"

namespace zo {
namespace {

const std::string kModulePath = ZO_BUILD_DIR "/lib/FacePlayer.so";

TEST(FacePlayerModule, UnloadsWithItsEngineTablesAndLoadsAgain) {
    ::setenv("VX4SKYPE_WAVE", "sim", 1);  // the control's sounds stay in this process
    const zo::testing::TempFolder folder("faceplayer-module");
    const std::string face = folder.File("face.vxm");
    test::WriteFile(face, test::TestFace().Package());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        HRESULT result = S_OK;
        auto module = InprocModule::Load(kModulePath, &result);
        ASSERT_TRUE(module);
        {
            ComPtr<IClassFactory> factory;
            ASSERT_EQ(
                module->GetClassObject(kFacePlayerClsid, IClassFactory::kIid, factory.PutVoid()),
                S_OK);
            ComPtr<IFacePlayerDispatch> player;
            ASSERT_EQ(factory->CreateInstance(nullptr, IFacePlayerDispatch::kIid, player.PutVoid()),
                      S_OK);
            // A face is a scene of the engine's objects, each with an ID.
            const DispatchValue path = DispatchValue::Text(face.c_str());
            ASSERT_EQ(player->Invoke(kDispIdFaceFile, kDispatchPropertyPut, &path, 1, nullptr),
                      S_OK);
        }
        ASSERT_EQ(module->CanUnloadNow(), S_OK);
        module.reset();
        EXPECT_EQ(::dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the module is still loaded, so nothing of it was freed";
    }
}

}  // namespace
}  // namespace zo
