#pragma once
// kaohaoChongfuItem00: the row of one paper of a duplicate exam number: the
// student's name, the exam number and the paper's number in its group, or
// "已存在" for the paper already uploaded.
#include <QWidget>

#include <string>

class kaohaoChongfuItem00 : public QWidget {
    Q_OBJECT
public:
    kaohaoChongfuItem00(const std::string& name, const std::string& code, int number, int upload,
                        QWidget* parent = nullptr);
};
