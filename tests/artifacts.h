// The images GUI tests leave for a reviewer: <build>/artifacts/<test name>.png.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <string>

inline std::string ArtifactPath(const std::string& suffix = "") {
  QDir().mkpath(SK_ARTIFACTS_DIR);
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return std::string(SK_ARTIFACTS_DIR) + "/" + name + suffix + ".png";
}

// Saves the image under the running test's name (with an optional suffix).
inline void SaveArtifact(const QImage& image, const std::string& suffix = "") {
  image.save(QString::fromStdString(ArtifactPath(suffix)));
}
