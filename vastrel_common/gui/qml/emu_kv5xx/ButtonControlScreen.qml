import vastrel_common.gui as VtlCommonUi

// One screen with its key row; for now a bare area.
VtlCommonUi.BaseArea {
}
