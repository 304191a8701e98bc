<map version="1.0.1">
<node TEXT="Project">
<node TEXT="Plan" POSITION="right" CREATED="1233964800000" MODIFIED="1233964900000" COLOR="#00ff00">
<icon BUILTIN="button_ok"/><icon BUILTIN="full-3"/>
<richcontent TYPE="NOTE"><html><head/><body><p>a &amp; b</p><p>  c</p></body></html></richcontent>
<attribute NAME="Priority" VALUE="7"/><attribute NAME="Cost" VALUE="1.5"/>
<node><richcontent TYPE="NODE"><html><body><ul><li>x</li></ul></body></html></richcontent></node>
</node>
<node LOCALIZED_TEXT="new_node" POSITION="left"/>
</node>
</map>
