<map version="1.0.1"><node TEXT="R"><node TEXT="A"/></node></map>
