import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The login and password-change dialog. Login mode asks for a login and a
// password, change mode for the old password, a new one and its confirmation.
// The dialog checks the entries itself, hands them to its host by signals,
// shows the error text the host passes back and closes when the host says so.
// Every closing, for whatever reason, clears it and emits userCloseDialog().
Item {
    id: root

    property color popupBackgroundColor: VtlCommonUi.Style.pageBackgroundColor
    property color popupBorderColor: VtlCommonUi.Style.pageBorderColor
    property color textColor: VtlCommonUi.Style.palette.text
    property color commonButtonColor: VtlCommonUi.Style.palette.button
    property color commonButtonBorderColor: VtlCommonUi.Style.palette.mid
    property color labelColor: VtlCommonUi.Style.palette.windowText
    property bool passwordPolicyShowLastLiteral: false
    property bool passwordPolicyHideLiterals: false
    property int passwordMaskDelay: 250

    readonly property int labelPixelSize: VtlCommonUi.Style.pageLabelPixelSize

    signal sendLoginAndPassToServer(string login, string password)
    signal sendNewPasswordToServer(string login, string new_pass, string old_pass)
    signal userCloseDialog()

    // Opens the dialog in login mode; the fields and the error line keep what
    // they hold. In hidden-characters mode the login is not filled in.
    function needUserAuthorization(usr_login, title) {
        if (!passwordPolicyHideLiterals)
            login_field.text = usr_login
        pasword_change_dialog.needAuthorization = true
        pasword_change_dialog.open()
    }

    // Clears the dialog and opens it in change mode for `usr_login`.
    function changePassword(usr_login, title) {
        clearDialog()
        pasword_change_dialog.needAuthorization = false
        pasword_change_dialog.userlogin = usr_login
        pasword_change_dialog.open()
    }

    function showError(error_msg) {
        pasword_change_dialog.exceptionDetail = error_msg
    }

    function closeDialog() {
        clearDialog()
        pasword_change_dialog.close()
    }

    function clearDialog() {
        login_field.clear()
        old_pass_field.clear()
        new_pass_field.clear()
        confirm_pass_field.clear()
        pasword_change_dialog.exceptionDetail = ""
    }

    // The mode's checks, then its signal; sending neither closes nor clears
    // the dialog. Login mode looks only at its own two fields: a change of
    // password typed before a login request switched the dialog over stays
    // in the hidden fields and must not refuse the login.
    function applyInput() {
        if (pasword_change_dialog.needAuthorization) {
            root.sendLoginAndPassToServer(login_field.text, old_pass_field.text)
            return
        }
        if (old_pass_field.text === new_pass_field.text) {
            showError(qsTr("The new password is the same as the old one!"))
            return
        }
        if (new_pass_field.text !== confirm_pass_field.text) {
            showError(qsTr("Passwords do not match!"))
            return
        }
        root.sendNewPasswordToServer(pasword_change_dialog.userlogin, new_pass_field.text, old_pass_field.text)
    }

    anchors.fill: parent

    Dialog {
        id: pasword_change_dialog
        objectName: "pasword_change_dialog"

        property bool needAuthorization: false
        property string userlogin: ""
        property string passwordCharacter: "*"
        property string exceptionDetail: ""
        readonly property bool authorizInputValid: login_field.is_not_empty && old_pass_field.is_not_empty
        readonly property bool inputValid: old_pass_field.is_not_empty && new_pass_field.is_not_empty
                                           && confirm_pass_field.is_not_empty
        readonly property bool applyEnabled: needAuthorization ? authorizInputValid : inputValid

        modal: true
        dim: true
        focus: true
        anchors.centerIn: Overlay.overlay
        width: needAuthorization ? 260 : 360
        height: (needAuthorization ? 200 : 220) + (root.passwordPolicyHideLiterals ? 20 : 0)
        closePolicy: login_field.is_not_empty || old_pass_field.is_not_empty || new_pass_field.is_not_empty
                     ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

        background: Rectangle {
            color: root.popupBackgroundColor
            border.width: 1
            border.color: root.popupBorderColor
            radius: 2
        }

        onOpened: {
            if (needAuthorization)
                login_field.forceActiveFocus()
            else
                old_pass_field.forceActiveFocus()
        }
        onClosed: {
            root.userCloseDialog()
            root.clearDialog()
        }

        component PasswordField: TextField {
            property bool is_not_empty: text.length > 0
            selectByMouse: true
            font.pixelSize: root.labelPixelSize
            color: root.textColor
            echoMode: root.passwordPolicyHideLiterals ? TextInput.NoEcho : TextInput.Password
            passwordCharacter: pasword_change_dialog.passwordCharacter
            passwordMaskDelay: root.passwordPolicyShowLastLiteral ? root.passwordMaskDelay : 0
            background: Rectangle {
                implicitWidth: 150
                implicitHeight: 30
                radius: 2
                color: root.commonButtonColor
                border.color: root.commonButtonBorderColor
                opacity: parent.enabled ? 1.0 : 0.3
            }
        }

        component DialogButton: Button {
            id: dialogButton
            contentItem: Text {
                text: dialogButton.text
                color: root.textColor
                fontSizeMode: Text.Fit
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: dialogButton.enabled ? 1.0 : 0.3
            }
            background: Rectangle {
                implicitWidth: 100
                implicitHeight: 30
                radius: 2
                color: root.commonButtonColor
                border.color: root.commonButtonBorderColor
                opacity: dialogButton.enabled ? 1.0 : 0.3
            }
        }

        contentItem: ColumnLayout {
            Keys.onEscapePressed: pasword_change_dialog.close()
            Keys.onReturnPressed: if (pasword_change_dialog.applyEnabled) root.applyInput()
            Keys.onEnterPressed: if (pasword_change_dialog.applyEnabled) root.applyInput()

            Label {
                objectName: "hidden_literals_notice"
                visible: root.passwordPolicyHideLiterals
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Literal hiding mode is enabled!")
                color: root.textColor
                font.pixelSize: root.labelPixelSize
            }

            GridLayout {
                columns: 2

                Label {
                    visible: pasword_change_dialog.needAuthorization
                    text: qsTr("Login")
                    color: root.textColor
                    font.pixelSize: root.labelPixelSize
                }
                TextField {
                    id: login_field
                    objectName: "login_field"
                    property bool is_not_empty: text.length > 0
                    visible: pasword_change_dialog.needAuthorization
                    selectByMouse: true
                    font.pixelSize: root.labelPixelSize
                    color: root.labelColor
                    background: Rectangle {
                        implicitWidth: 150
                        implicitHeight: 30
                        radius: 2
                        color: root.commonButtonColor
                        border.color: root.commonButtonBorderColor
                        opacity: login_field.enabled ? 1.0 : 0.3
                    }
                }

                Label {
                    text: pasword_change_dialog.needAuthorization ? qsTr("Password") : qsTr("Old password")
                    color: root.textColor
                    font.pixelSize: root.labelPixelSize
                }
                PasswordField {
                    id: old_pass_field
                    objectName: "old_pass_field"
                }

                Label {
                    visible: !pasword_change_dialog.needAuthorization
                    text: qsTr("New password")
                    color: root.textColor
                    font.pixelSize: root.labelPixelSize
                }
                PasswordField {
                    id: new_pass_field
                    objectName: "new_pass_field"
                    visible: !pasword_change_dialog.needAuthorization
                }

                Label {
                    objectName: "confirm_pass_label"
                    visible: !pasword_change_dialog.needAuthorization
                    text: qsTr("Confirm new pasword")
                    color: root.textColor
                    font.pixelSize: root.labelPixelSize
                }
                PasswordField {
                    id: confirm_pass_field
                    objectName: "confirm_pass_field"
                    visible: !pasword_change_dialog.needAuthorization
                }
            }

            Label {
                id: exception_detail_label
                objectName: "exception_detail_label"
                Layout.fillWidth: true
                text: pasword_change_dialog.exceptionDetail
                color: "red"
                font.pixelSize: root.labelPixelSize
                maximumLineCount: 1
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                clip: true

                HoverHandler { id: errorHover }
                ToolTip.visible: errorHover.hovered && text.length > 0
                ToolTip.text: pasword_change_dialog.exceptionDetail
            }

            RowLayout {
                DialogButton {
                    id: apply_button
                    objectName: "apply_button"
                    text: qsTr("Apply")
                    enabled: pasword_change_dialog.applyEnabled
                    onClicked: root.applyInput()
                }
                DialogButton {
                    id: cancel_button
                    objectName: "cancel_button"
                    text: qsTr("Cancel")
                    onClicked: pasword_change_dialog.close()
                }
            }
        }
    }
}
