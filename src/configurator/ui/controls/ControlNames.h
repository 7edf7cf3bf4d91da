/*
 * Declares inline constexpr ControlName constants, each pairing an object name with a resource
 * number, in one nested namespace per screen under ControlNames. A dialog's code and its tests can
 * name the same widget through one constant. Being inline constexpr in a header, each constant is
 * a single entity in every file that includes it. Several screens reuse the same object names for
 * like controls, such as add, edit, delete and aeTitle. A name therefore picks out a widget only
 * within its own page or dialog.
 */
#pragma once
// The names of the configuration program's controls, one namespace per page, dialog, menu or
// block of controls. Each entry is the object name the widget gets (tests and anyone looking at
// the widget tree find the control by it) and the number the control has in the dialog
// resources, kept for tracing. Numbers repeat from one dialog to the next; names never repeat
// within one dialog. OK, Cancel and the About box are in ControlName.h.

#include "gui/ControlName.h"

namespace ControlNames {

// The configuration sheet (CConfiguratorSheet)
namespace Sheet {
// The entries are not in number order: kAbout (3001) comes before kHelp (3000), and nothing here
// depends on the order.
inline constexpr ControlName kTabs{"tabs", 0};
inline constexpr ControlName kSave{"save", 1};
inline constexpr ControlName kExit{"exit", 2};
inline constexpr ControlName kAbout{"about", 3001};
inline constexpr ControlName kHelp{"help", 3000};
} // namespace Sheet

// The start dialog (CStartDlg)
namespace Start {
// Like AttributeTest and the wizard's pages, this namespace also names the dialog widget itself
// (kDialog), not only its controls.
inline constexpr ControlName kDialog{"startDialog", 145};
inline constexpr ControlName kBanner{"banner", 1044};
inline constexpr ControlName kWizard{"wizard", 6};
inline constexpr ControlName kManual{"manual", 7};
} // namespace Start

// The General page (CConfiguratorPageGeneral)
namespace General {
// The page itself has an entry. Its kAETitle below reappears on the Access page with the same name
// and number ("aeTitle", 1015).
inline constexpr ControlName kPage{"generalPage", 103};
inline constexpr ControlName kLogMode{"logMode", 1089};
// 1084 is also CodecPage's kDeviation on another page; numbers may repeat between pages, so look a
// control up by name within its page.
inline constexpr ControlName kLogLevel{"logLevel", 1084};
inline constexpr ControlName kLogMaxSize{"logMaxSize", 1085};
inline constexpr ControlName kLogMaxCount{"logMaxCount", 1090};
inline constexpr ControlName kOpenLogFolder{"openLogFolder", 1000};
inline constexpr ControlName kAETitle{"aeTitle", 1015};
inline constexpr ControlName kMaxAssociations{"maxAssociations", 1010};
inline constexpr ControlName kMaxAssociationsPerAE{"maxAssociationsPerAE", 1019};
inline constexpr ControlName kMaxPdu{"maxPdu", 1011};
inline constexpr ControlName kPseudonymisation{"pseudonymisation", 1086};
inline constexpr ControlName kSearchForAll{"searchForAll", 1013};
// The insecure and secure pairs do not run in number order (1016 with 1087, 1018 with 1017); keep
// each number with its own entry when editing.
inline constexpr ControlName kAllowInsecure{"allowInsecure", 1016};
inline constexpr ControlName kInsecurePort{"insecurePort", 1087};
inline constexpr ControlName kAllowSecure{"allowSecure", 1018};
inline constexpr ControlName kSecurePort{"securePort", 1017};
inline constexpr ControlName kTlsSettings{"tlsSettings", 1088};
} // namespace General

// The Compression settings page (CConfiguratorPageCodecSettings)
namespace CodecPage {
// There is one Advanced entry per codec, matching the four dialogs of the Codec namespace. Each
// value entry below is paired with a …Text entry that has its own number.
inline constexpr ControlName kJpegAdvanced{"jpegAdvanced", 1081};
inline constexpr ControlName kJ2kAdvanced{"j2kAdvanced", 1002};
inline constexpr ControlName kJpegLsAdvanced{"jpegLsAdvanced", 1082};
inline constexpr ControlName kRleAdvanced{"rleAdvanced", 1083};
inline constexpr ControlName kQuality{"quality", 1073};
inline constexpr ControlName kQualityText{"qualityText", 1037};
inline constexpr ControlName kSmoothing{"smoothing", 1074};
inline constexpr ControlName kSmoothingText{"smoothingText", 1038};
inline constexpr ControlName kRatio{"ratio", 1075};
inline constexpr ControlName kRatioText{"ratioText", 1039};
inline constexpr ControlName kDeviation{"deviation", 1084};
inline constexpr ControlName kDeviationText{"deviationText", 1041};
} // namespace CodecPage

// The four codec dialogs (CCodecDlgs); a number means another control in another dialog
namespace Codec {
// All four codec dialogs take their names from this one namespace. Every object name in it is
// distinct, though the numbers are not: 1018 belongs to kAcceptWrongPalette, kT3 and
// kReverseByteOrder, and 1069 to kEncodeColor and kCreateUid.
inline constexpr ControlName kUidCreation{"uidCreation", 1065};
inline constexpr ControlName kHuffmanOptimize{"huffmanOptimize", 1066};
inline constexpr ControlName kPredictor6{"predictor6", 1067};
inline constexpr ControlName kCreateOffsetTable{"createOffsetTable", 1068};
inline constexpr ControlName kSecondaryCapture{"secondaryCapture", 1017};
inline constexpr ControlName kAcceptWrongPalette{"acceptWrongPalette", 1018};
inline constexpr ControlName kAcrNema{"acrNema", 1019};
inline constexpr ControlName kTrueLossless{"trueLossless", 1020};
inline constexpr ControlName kEncodeColor{"encodeColor", 1069};
inline constexpr ControlName kCompressedBits{"compressedBits", 1011};
inline constexpr ControlName kSubsampling{"subsampling", 1015};
inline constexpr ControlName kFragmentSize{"fragmentSize", 1070};
inline constexpr ControlName kSelectionValue{"selectionValue", 1016};
inline constexpr ControlName kPointTransform{"pointTransform", 1021};
inline constexpr ControlName kDecodeColor{"decodeColor", 1071};
inline constexpr ControlName kPlanar{"planar", 1072};
inline constexpr ControlName kIgnoreOffsetTable{"ignoreOffsetTable", 1022};
inline constexpr ControlName kOptionsEnabled{"optionsEnabled", 1106};
inline constexpr ControlName kT1{"t1", 1107};
inline constexpr ControlName kT2{"t2", 1108};
// This entry shares 1018 with two other entries here; only the object name tells them apart.
inline constexpr ControlName kT3{"t3", 1018};
inline constexpr ControlName kReset{"reset", 1023};
inline constexpr ControlName kLimit{"limit", 1024};
inline constexpr ControlName kPreferCooked{"preferCooked", 1109};
inline constexpr ControlName kInterleaveMode{"interleaveMode", 1110};
// Same number, 1069, as kEncodeColor above, and a name close to kUidCreation (1065); all three are
// separate entries.
inline constexpr ControlName kCreateUid{"createUid", 1069};
inline constexpr ControlName kReverseByteOrder{"reverseByteOrder", 1018};
} // namespace Codec

// The DICOM Modalities page (CConfiguratorPageEntities) and its list (CEntityListCtrl)
namespace Entities {
// kAdd, kEdit and kDelete have the same names and numbers (1114, 1135, 1115) as the Forward and
// Attributes pages' entries, so these names are unique only within a page.
inline constexpr ControlName kList{"modalityList", 1144};
inline constexpr ControlName kAdd{"add", 1114};
inline constexpr ControlName kEdit{"edit", 1135};
inline constexpr ControlName kDelete{"delete", 1115};
} // namespace Entities

// The modality list's menu (menu 133)
namespace EntitiesMenu {
// The menu's own entry takes the number given in the heading, and its items run from 32799 to
// 32803 in list order. The item names addItem, editItem and deleteItem recur in the other list
// menus with other numbers.
inline constexpr ControlName kMenu{"entityListMenu", 133};
inline constexpr ControlName kAdd{"addItem", 32799};
inline constexpr ControlName kEdit{"editItem", 32800};
inline constexpr ControlName kDelete{"deleteItem", 32801};
// kPing and kEcho appear only in this menu; the other list menus stop at add, edit and delete.
inline constexpr ControlName kPing{"pingItem", 32802};
inline constexpr ControlName kEcho{"echoItem", 32803};
} // namespace EntitiesMenu

// The Access control page (CConfiguratorPageAccess)
namespace Access {
// kAETitle here equals General's entry in both name and number. kModalities shares 1004 with the
// Plugins list, and kAlias shares 1103 with CipherSuites' kAvailability.
inline constexpr ControlName kModalities{"modalities", 1004};
inline constexpr ControlName kAlias{"alias", 1103};
inline constexpr ControlName kAETitle{"aeTitle", 1015};
inline constexpr ControlName kHostName{"hostName", 1104};
inline constexpr ControlName kAllowAll{"allowAll", 1105};
inline constexpr ControlName kAvailable{"available", 1005};
inline constexpr ControlName kAllowed{"allowed", 1006};
inline constexpr ControlName kAllow{"allow", 1001};
inline constexpr ControlName kDisallow{"disallow", 1000};
} // namespace Access

// The Forward rules page (CConfiguratorPageForward)
namespace Forward {
// kEnable matches the Attributes page's entry exactly. kList is "ruleList" on both pages but
// numbered 1136 here and 1140 there.
inline constexpr ControlName kEnable{"enable", 1036};
inline constexpr ControlName kList{"ruleList", 1136};
inline constexpr ControlName kSettings{"settings", 1116};
inline constexpr ControlName kAdd{"add", 1114};
inline constexpr ControlName kEdit{"edit", 1135};
inline constexpr ControlName kDelete{"delete", 1115};
} // namespace Forward

// The forward rule list's menu (menu 136)
namespace ForwardMenu {
// The items run from 32791 to 32793, and the item names are the same as the modality menu's first
// three.
inline constexpr ControlName kMenu{"forwardListMenu", 136};
inline constexpr ControlName kAdd{"addItem", 32791};
inline constexpr ControlName kEdit{"editItem", 32792};
inline constexpr ControlName kDelete{"deleteItem", 32793};
} // namespace ForwardMenu

// The AE title mapping page (CConfiguratorPageAEMapping)
namespace AEMapping {
// This page numbers its buttons and list 1000 to 1003, not the 1114, 1135 and 1115 the other list
// pages share; the object names are still add, edit and delete.
inline constexpr ControlName kEnable{"enable", 1012};
inline constexpr ControlName kList{"mappingList", 1002};
inline constexpr ControlName kAdd{"add", 1000};
inline constexpr ControlName kEdit{"edit", 1001};
inline constexpr ControlName kDelete{"delete", 1003};
} // namespace AEMapping

// The mapping list's menu (menu 139)
namespace AEMappingMenu {
// The items run from 32782 to 32784, the lowest numbers of the list menus.
inline constexpr ControlName kMenu{"mappingListMenu", 139};
inline constexpr ControlName kAdd{"addItem", 32782};
inline constexpr ControlName kEdit{"editItem", 32783};
inline constexpr ControlName kDelete{"deleteItem", 32784};
} // namespace AEMappingMenu

// The Attributes page (CConfiguratorPageAttributes)
namespace Attributes {
// kTest is "testRules" with 1155, a number also used by Condition's kTest, Action's
// kTestExpression and RegexTest's kTest.
inline constexpr ControlName kEnable{"enable", 1036};
inline constexpr ControlName kList{"ruleList", 1140};
inline constexpr ControlName kTest{"testRules", 1155};
inline constexpr ControlName kAdd{"add", 1114};
inline constexpr ControlName kEdit{"edit", 1135};
inline constexpr ControlName kDelete{"delete", 1115};
} // namespace Attributes

// The rule list's menu
namespace AttributesMenu {
// This menu entry has the number 0, as RuleActionMenu's does; the other list menus take the number
// given in their headings.
inline constexpr ControlName kMenu{"attributeListMenu", 0};
inline constexpr ControlName kAdd{"addItem", 32796};
inline constexpr ControlName kEdit{"editItem", 32797};
inline constexpr ControlName kDelete{"deleteItem", 32798};
} // namespace AttributesMenu

// The Plugins page (CConfiguratorPagePlugins)
namespace Plugins {
// kList shares 1004 with Access's kModalities, which sits on another page.
inline constexpr ControlName kList{"pluginList", 1004};
inline constexpr ControlName kOptions{"options", 1002};
} // namespace Plugins

// "Add/Edit a modality" (CModalityDlg)
namespace Modality {
// kName shares both "name" and 1124 with the Rule dialog's kName.
inline constexpr ControlName kName{"name", 1124};
inline constexpr ControlName kAETitle{"aeTitle", 1125};
// The two choice entries, 1017 and 1018, each come before a field entry (kHostName, kIpAddress).
// Echo's kRouterChoice and kHostListChoice use the same two numbers.
inline constexpr ControlName kHostChoice{"hostChoice", 1017};
inline constexpr ControlName kHostName{"hostName", 1127};
inline constexpr ControlName kIpChoice{"ipChoice", 1018};
inline constexpr ControlName kIpAddress{"ipAddress", 1019};
inline constexpr ControlName kPort{"port", 1126};
inline constexpr ControlName kPing{"ping", 1130};
inline constexpr ControlName kConversion{"conversion", 1209};
inline constexpr ControlName kSyntaxLabel{"syntaxLabel", 1210};
inline constexpr ControlName kSyntax{"syntax", 1128};
inline constexpr ControlName kDeflated{"deflated", 1131};
inline constexpr ControlName kSecure{"secure", 1129};
inline constexpr ControlName kAnonymous{"anonymous", 1013};
// kPrivateKeyFile through kVerification match the first six Tls entries in both name and number.
// Changing only one of the two sets makes them differ.
inline constexpr ControlName kPrivateKeyFile{"privateKeyFile", 1020};
inline constexpr ControlName kBrowseKey{"browseKey", 1089};
inline constexpr ControlName kCertificateFile{"certificateFile", 1021};
inline constexpr ControlName kBrowseCertificate{"browseCertificate", 1090};
inline constexpr ControlName kPassword{"password", 1022};
inline constexpr ControlName kVerification{"verification", 1092};
} // namespace Modality

// "DICOM Echo" (CEchoDlg)
namespace Echo {
// kClose here is "close" with 1, the same as RegexTest's kClose; ServiceControl's kClose has the
// same name with 2.
inline constexpr ControlName kRemoteAETitle{"remoteAETitle", 1006};
inline constexpr ControlName kAddress{"address", 1007};
inline constexpr ControlName kPort{"port", 1008};
inline constexpr ControlName kRouterChoice{"routerChoice", 1017};
inline constexpr ControlName kHostListChoice{"hostListChoice", 1018};
inline constexpr ControlName kLocalAETitle{"localAETitle", 1009};
inline constexpr ControlName kHostList{"hostList", 1020};
inline constexpr ControlName kSend{"send", 1000};
inline constexpr ControlName kClose{"close", 1};
inline constexpr ControlName kReport{"report", 1039};
} // namespace Echo

// "Advanced TLS/SSL Settings" (CTLSDlg)
namespace Tls {
// The six entries from kPrivateKeyFile to kVerification repeat Modality's; the entries after them
// are this dialog's own.
inline constexpr ControlName kPrivateKeyFile{"privateKeyFile", 1020};
inline constexpr ControlName kBrowseKey{"browseKey", 1089};
inline constexpr ControlName kCertificateFile{"certificateFile", 1021};
inline constexpr ControlName kBrowseCertificate{"browseCertificate", 1090};
inline constexpr ControlName kPassword{"password", 1022};
inline constexpr ControlName kVerification{"verification", 1092};
inline constexpr ControlName kReadSeedFile{"readSeedFile", 1007};
inline constexpr ControlName kBrowseReadSeed{"browseReadSeed", 1095};
inline constexpr ControlName kWriteSeedFile{"writeSeedFile", 1008};
inline constexpr ControlName kBrowseWriteSeed{"browseWriteSeed", 1002};
inline constexpr ControlName kTrustedDir{"trustedDir", 1091};
inline constexpr ControlName kBrowseTrustedDir{"browseTrustedDir", 1094};
// "import" here is 1098. CertImport's kImport has the same name with 1123, and CipherSuites'
// kSuites also uses 1098.
inline constexpr ControlName kImport{"import", 1098};
inline constexpr ControlName kTrustedFiles{"trustedFiles", 1093};
inline constexpr ControlName kAddTrustedFile{"addTrustedFile", 1096};
inline constexpr ControlName kDeleteTrustedFile{"deleteTrustedFile", 1097};
inline constexpr ControlName kCipherSuites{"cipherSuites", 1012};
inline constexpr ControlName kAddCipherSuite{"addCipherSuite", 1013};
inline constexpr ControlName kDeleteCipherSuite{"deleteCipherSuite", 1014};
} // namespace Tls

// "Add cipher suite" (CCipherSuitesDlg)
namespace CipherSuites {
// kAvailability shares 1103 with Access's kAlias; each name-and-number pair here is unique only
// within this dialog.
inline constexpr ControlName kSuites{"suites", 1098};
inline constexpr ControlName kKeyExchange{"keyExchange", 1099};
inline constexpr ControlName kEncryption{"encryption", 1100};
inline constexpr ControlName kSecureHash{"secureHash", 1101};
inline constexpr ControlName kNote{"note", 1102};
inline constexpr ControlName kAvailability{"availability", 1103};
} // namespace CipherSuites

// "Import trusted certificates" (CCertImportDlg)
namespace CertImport {
// The five entries are numbered consecutively from 1119 to 1123, though they are not listed in
// that order.
inline constexpr ControlName kDirectory{"directory", 1119};
inline constexpr ControlName kProgress{"progress", 1122};
inline constexpr ControlName kCounter{"counter", 1121};
inline constexpr ControlName kStatus{"status", 1120};
inline constexpr ControlName kImport{"import", 1123};
} // namespace CertImport

// "Add/Edit AE mapping entry" (CMappingDlg)
namespace Mapping {
inline constexpr ControlName kIncoming{"incoming", 1007};
inline constexpr ControlName kOutgoing{"outgoing", 1009};
} // namespace Mapping

// "Add/Edit a attribute rule" (CAttributesDlg)
namespace Rule {
// The conditions entries (list 1134, buttons 1148 to 1150) and the actions entries (list 1139 and
// five buttons) have distinct names because both sit in one dialog, where names must not repeat.
// kDescription, kConditions and kLogic share their numbers with ForwardRule's entries.
inline constexpr ControlName kName{"name", 1124};
inline constexpr ControlName kDescription{"description", 1137};
inline constexpr ControlName kConditions{"conditions", 1134};
inline constexpr ControlName kAddCondition{"addCondition", 1148};
inline constexpr ControlName kEditCondition{"editCondition", 1149};
inline constexpr ControlName kDeleteCondition{"deleteCondition", 1150};
inline constexpr ControlName kLogic{"logic", 1133};
inline constexpr ControlName kActions{"actions", 1139};
inline constexpr ControlName kAddAction{"addAction", 1117};
inline constexpr ControlName kEditAction{"editAction", 1136};
inline constexpr ControlName kDeleteAction{"deleteAction", 1116};
inline constexpr ControlName kActionUp{"actionUp", 1112};
inline constexpr ControlName kActionDown{"actionDown", 1113};
} // namespace Rule

// The rule dialog's action list menu
namespace RuleActionMenu {
// The item names here carry "Action" and the condition menu's carry "Condition", which keeps them
// apart within the rule dialog. Up and down jump to 32812 and 32813 after 32804 to 32806.
inline constexpr ControlName kMenu{"actionListMenu", 0};
inline constexpr ControlName kAdd{"addActionItem", 32804};
inline constexpr ControlName kEdit{"editActionItem", 32805};
inline constexpr ControlName kDelete{"deleteActionItem", 32806};
inline constexpr ControlName kUp{"upItem", 32812};
inline constexpr ControlName kDown{"downItem", 32813};
} // namespace RuleActionMenu

// The condition list menu of the rule dialogs (attribute rules; forward rules, menu 141)
namespace ConditionMenu {
// One menu entry serves the condition lists of both rule dialogs; its number is the 141 given in
// the heading.
inline constexpr ControlName kMenu{"conditionListMenu", 141};
inline constexpr ControlName kAdd{"addConditionItem", 32788};
inline constexpr ControlName kEdit{"editConditionItem", 32789};
inline constexpr ControlName kDelete{"deleteConditionItem", 32790};
} // namespace ConditionMenu

// The tag-address block the attribute action and condition dialogs share
namespace TagAddress {
// Label, group, element and name entries come once for the tag and again for the sequence, then
// the item label and item. kInSequence, kTagName and kSeqName share 1153, 1157 and 1158 with
// Action entries that have other names.
inline constexpr ControlName kTagLabel{"tagLabel", 1138};
inline constexpr ControlName kTagGroup{"tagGroup", 1156};
inline constexpr ControlName kTagElement{"tagElement", 1045};
inline constexpr ControlName kTagName{"tagName", 1157};
inline constexpr ControlName kInSequence{"inSequence", 1153};
inline constexpr ControlName kSeqLabel{"sequenceLabel", 1141};
inline constexpr ControlName kSeqGroup{"sequenceGroup", 1046};
inline constexpr ControlName kSeqElement{"sequenceElement", 1047};
inline constexpr ControlName kSeqName{"sequenceName", 1158};
inline constexpr ControlName kItemLabel{"itemLabel", 1142};
inline constexpr ControlName kItem{"item", 1048};
} // namespace TagAddress

// "Attribute Action" (CAttributeActionDlg) and its type forms (CAttributeActionForms)
namespace Action {
// kType, kDescription and kDescriptionLabel equal Condition's first three entries in both name and
// number.
inline constexpr ControlName kType{"type", 1132};
inline constexpr ControlName kDescription{"description", 1137};
inline constexpr ControlName kDescriptionLabel{"descriptionLabel", 1140};
inline constexpr ControlName kForms{"forms", 1160};
// The seven form entries are numbered 178 to 184 in list order.
inline constexpr ControlName kAddForm{"addForm", 178};
inline constexpr ControlName kPrefixForm{"prefixForm", 179};
inline constexpr ControlName kSuffixForm{"suffixForm", 180};
inline constexpr ControlName kReplaceStringForm{"replaceStringForm", 181};
inline constexpr ControlName kReplaceTagForm{"replaceTagForm", 182};
inline constexpr ControlName kClearForm{"clearForm", 183};
inline constexpr ControlName kZerosForm{"zerosForm", 184};
inline constexpr ControlName kAddValue{"addValue", 1143};
inline constexpr ControlName kPrefixValue{"prefixValue", 1164};
inline constexpr ControlName kSuffixValue{"suffixValue", 1165};
inline constexpr ControlName kReplaceValue{"replaceValue", 1166};
inline constexpr ControlName kUseExpression{"useExpression", 1152};
inline constexpr ControlName kExpression{"expression", 1167};
inline constexpr ControlName kTestExpression{"testExpression", 1155};
// 1139 is also the number of Condition's kPatternLabel and ForwardCondition's kFirstLabel.
inline constexpr ControlName kExpressionLabel{"expressionLabel", 1139};
inline constexpr ControlName kUseReplaceExpression{"useReplaceExpression", 1157};
inline constexpr ControlName kReplaceExpression{"replaceExpression", 1158};
inline constexpr ControlName kTestReplaceExpression{"testReplaceExpression", 1159};
inline constexpr ControlName kSourceGroup{"sourceGroup", 1168};
inline constexpr ControlName kSourceElement{"sourceElement", 1169};
// 1160 is also kForms' number, and kSourceSeqName's 1161 is also kClearAll's. Within this
// namespace a number does not single out an entry; the object name does.
inline constexpr ControlName kSourceName{"sourceName", 1160};
// Same number, 1153, as TagAddress's kInSequence, but with a different object name.
inline constexpr ControlName kSourceInSequence{"sourceInSequence", 1153};
inline constexpr ControlName kSourceSeqGroup{"sourceSequenceGroup", 1170};
inline constexpr ControlName kSourceSeqElement{"sourceSequenceElement", 1171};
inline constexpr ControlName kSourceSeqName{"sourceSequenceName", 1161};
inline constexpr ControlName kSourceItem{"sourceItem", 1172};
inline constexpr ControlName kUseSourceExpression{"useSourceExpression", 1173};
inline constexpr ControlName kSourceExpression{"sourceExpression", 1174};
inline constexpr ControlName kTestSourceExpression{"testSourceExpression", 1175};
// 1176 is also AttributeTest's kFileLabel number.
inline constexpr ControlName kSourceFormat{"sourceFormat", 1176};
inline constexpr ControlName kClearAll{"clearAll", 1161};
inline constexpr ControlName kClearStart{"clearStart", 1162};
inline constexpr ControlName kClearCount{"clearCount", 1144};
inline constexpr ControlName kZerosLength{"zerosLength", 1163};
} // namespace Action

// "Attribute Condition" (CAttributeConditionDlg)
namespace Condition {
// kIsRegex shares 1152 with Action's kUseExpression, and kPatternLabel shares 1139 with Action's
// kExpressionLabel.
inline constexpr ControlName kType{"type", 1132};
inline constexpr ControlName kDescription{"description", 1137};
inline constexpr ControlName kDescriptionLabel{"descriptionLabel", 1140};
inline constexpr ControlName kIsTrue{"isTrue", 1151};
inline constexpr ControlName kIsRegex{"isRegex", 1152};
inline constexpr ControlName kPattern{"pattern", 1154};
inline constexpr ControlName kPatternLabel{"patternLabel", 1139};
inline constexpr ControlName kTest{"test", 1155};
} // namespace Condition

// "Test attribute rules" (CAttributeTestDlg)
namespace AttributeTest {
// kDialog names the dialog widget itself. Each field entry (kPath, kSender, kReceiver) follows its
// label entry.
inline constexpr ControlName kDialog{"attributeTestDialog", 186};
inline constexpr ControlName kTestData{"testData", 1182};
inline constexpr ControlName kFileLabel{"fileLabel", 1176};
inline constexpr ControlName kPath{"path", 1183};
inline constexpr ControlName kBrowse{"browse", 1186};
inline constexpr ControlName kSenderLabel{"senderLabel", 1177};
inline constexpr ControlName kSender{"sender", 1184};
inline constexpr ControlName kReceiverLabel{"receiverLabel", 1178};
inline constexpr ControlName kReceiver{"receiver", 1185};
inline constexpr ControlName kDataset{"dataset", 1187};
inline constexpr ControlName kList{"datasetList", 1179};
inline constexpr ControlName kRun{"run", 1188};
} // namespace AttributeTest

// The regular-expression tester (CRegexTestDlg)
namespace RegexTest {
// kExpression matches Action's kExpression ("expression", 1167), and kTest matches Condition's
// kTest ("test", 1155); kFormat shares 1168 with Action's kSourceGroup.
inline constexpr ControlName kInput{"input", 1180};
inline constexpr ControlName kExpression{"expression", 1167};
inline constexpr ControlName kFormat{"format", 1168};
inline constexpr ControlName kTest{"test", 1155};
inline constexpr ControlName kMatches{"matches", 1181};
inline constexpr ControlName kReplacement{"replacement", 1196};
inline constexpr ControlName kClose{"close", 1};
} // namespace RegexTest

// "Add/Edit Forward Rules" (CForwardDlg)
namespace ForwardRule {
// kDescription, kType, kConditions and kLogic reuse the numbers 1137, 1132, 1134 and 1133 of the
// Rule and Action entries. kEnabled shares 1131 with Modality's kDeflated.
inline constexpr ControlName kEnabled{"enabled", 1131};
inline constexpr ControlName kDescription{"description", 1137};
inline constexpr ControlName kType{"type", 1132};
inline constexpr ControlName kDestination{"destination", 1009};
inline constexpr ControlName kConditions{"conditions", 1134};
inline constexpr ControlName kLogic{"logic", 1133};
// The constants are kAdd, kEdit and kDelete, but the object names are addCondition, editCondition
// and deleteCondition, as in the Rule dialog. Their numbers are the list pages' 1114, 1135 and
// 1115.
inline constexpr ControlName kAdd{"addCondition", 1114};
inline constexpr ControlName kEdit{"editCondition", 1135};
inline constexpr ControlName kDelete{"deleteCondition", 1115};
} // namespace ForwardRule

// "Add/Edit Forward Rule Condition" (CForwardConditionDlg)
namespace ForwardCondition {
// There are two value rows, First and Second, each with label, field and day entries. kFirstLabel
// and kSecondLabel are numbered 1139 and 1138, the reverse of their order.
inline constexpr ControlName kType{"type", 1007};
inline constexpr ControlName kIsTrue{"isTrue", 1012};
inline constexpr ControlName kFirstLabel{"firstLabel", 1139};
inline constexpr ControlName kFirst{"first", 1006};
inline constexpr ControlName kFirstDay{"firstDay", 1024};
inline constexpr ControlName kSecondLabel{"secondLabel", 1138};
inline constexpr ControlName kSecond{"second", 1009};
inline constexpr ControlName kSecondDay{"secondDay", 1025};
} // namespace ForwardCondition

// "Forward Settings" (ForwardSettingsDlg)
namespace ForwardSettings {
// kBrowse is "browse" with 1000; AttributeTest's kBrowse has the same name with 1186.
inline constexpr ControlName kAsynchron{"asynchron", 1146};
inline constexpr ControlName kRetries{"retries", 1138};
inline constexpr ControlName kWaitTime{"waitTime", 1139};
inline constexpr ControlName kStoreFolder{"storeFolder", 1147};
inline constexpr ControlName kBrowse{"browse", 1000};
} // namespace ForwardSettings

// "Quendra Service Controller" (CServiceControlDlg)
namespace ServiceControl {
// kProgress shares both "progress" and 1054 with the wizard's kProgress; kClose uses 2 where
// Echo's uses 1.
inline constexpr ControlName kInformation{"information", 1206};
inline constexpr ControlName kProgress{"progress", 1054};
inline constexpr ControlName kStatus{"status", 1208};
inline constexpr ControlName kRestart{"restart", 1207};
inline constexpr ControlName kClose{"close", 2};
} // namespace ServiceControl

// The folder chooser (CPathDialog)
namespace PathDialog {
// Only the path field and the tree have entries here. Their numbers, 14148 and 14145, are the only
// five-digit ones outside the menus.
inline constexpr ControlName kPath{"path", 14148};
inline constexpr ControlName kTree{"tree", 14145};
} // namespace PathDialog

// The configuration wizard (CWizardSheet): its pages and their controls
namespace Wizard {
// One namespace covers the whole sheet and its pages, so all its object names are distinct while
// numbers repeat between pages. kHost and kPort both use 1009, kHostA and kFileA use 1192, and
// kHostB and kFileB use 1193.
inline constexpr ControlName kSheet{"wizardSheet", 0};
// Each …Page entry names a page widget, and the entries after it, up to the next …Page, are that
// page's controls.
inline constexpr ControlName kWelcomePage{"welcomePage", 111};
inline constexpr ControlName kWelcomeTitle{"welcomeTitle", 1045};
inline constexpr ControlName kWelcomeText{"welcomeText", 1046};
inline constexpr ControlName kGeneralPage{"generalPage", 147};
inline constexpr ControlName kTwoNetworks{"twoNetworks", 1017};
inline constexpr ControlName kSingleNetwork{"singleNetwork", 1018};
inline constexpr ControlName kTwoNetworksPicture{"twoNetworksPicture", 1053};
inline constexpr ControlName kSingleNetworkPicture{"singleNetworkPicture", 1052};
inline constexpr ControlName kHostA{"hostA", 1192};
inline constexpr ControlName kHostB{"hostB", 1193};
inline constexpr ControlName kHost{"host", 1009};
inline constexpr ControlName kSyntax{"syntax", 1128};
inline constexpr ControlName kSettingsPage{"settingsPage", 149};
inline constexpr ControlName kPort{"port", 1009};
inline constexpr ControlName kPortUpDown{"portUpDown", 1047};
// kPortUp and kPortDown both have the number 0, as kSheet does; only their names keep them apart.
inline constexpr ControlName kPortUp{"portUp", 0};
inline constexpr ControlName kPortDown{"portDown", 0};
inline constexpr ControlName kQuality{"quality", 1028};
inline constexpr ControlName kDeviation{"deviation", 1031};
inline constexpr ControlName kRatio{"ratio", 1030};
inline constexpr ControlName kQualityText{"qualityText", 1048};
// 1052 is also kSingleNetworkPicture's number, on the general page.
inline constexpr ControlName kDeviationText{"deviationText", 1052};
inline constexpr ControlName kRatioText{"ratioText", 1050};
inline constexpr ControlName kLossless{"lossless", 1051};
inline constexpr ControlName kModalitiesPage{"modalitiesPage", 150};
inline constexpr ControlName kListA{"listA", 1002};
inline constexpr ControlName kListB{"listB", 1003};
inline constexpr ControlName kAddA{"addA", 1000};
inline constexpr ControlName kEditA{"editA", 1001};
inline constexpr ControlName kDeleteA{"deleteA", 1004};
inline constexpr ControlName kAddB{"addB", 1005};
inline constexpr ControlName kEditB{"editB", 1006};
inline constexpr ControlName kDeleteB{"deleteB", 1007};
// This is the only label entry on this page; the two lists above it have none.
inline constexpr ControlName kNetworkBLabel{"networkBLabel", 1062};
inline constexpr ControlName kFilesPage{"filesPage", 153};
inline constexpr ControlName kFileALabel{"fileALabel", 1061};
inline constexpr ControlName kFileA{"fileA", 1192};
inline constexpr ControlName kFileBLabel{"fileBLabel", 1060};
inline constexpr ControlName kFileB{"fileB", 1193};
inline constexpr ControlName kFolder{"folder", 1194};
inline constexpr ControlName kCreatePage{"createPage", 154};
inline constexpr ControlName kProgress{"progress", 1054};
inline constexpr ControlName kStatus{"status", 1058};
// Listed last, though its number, 148, falls between the general page's 147 and the settings
// page's 149.
inline constexpr ControlName kFinishPage{"finishPage", 148};
inline constexpr ControlName kFinishText{"finishText", 1056};
inline constexpr ControlName kFinishNote{"finishNote", 1057};
} // namespace Wizard

} // namespace ControlNames
