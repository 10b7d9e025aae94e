//script count: 1
//Script 0:

function script0$init()
{
    this.Test = new Test();
    return;
} // end function

public class Test extends Sprite
{

    public function Test()
    {
        super();
        try
        {
            trace("trace([catch scope object])");
            trace($catch3);
        }// end try
        catch (e:Error)
        {
            trace("Threw error, code " + e.errorID);
        }// end catch
        try
        {
            trace("[catch scope object].AS3::hasOwnProperty:");
            trace($catch3.hasOwnProperty);
        }// end try
        catch (e:Error)
        {
            trace("Threw error, code " + e.errorID);
        }// end catch
        try
        {
            trace("[catch scope object].dynamicProp = 3");
            $catch3.dynamicProp = 3;
        }// end try
        catch (e:Error)
        {
            trace("Threw error, code " + e.errorID);
        }// end catch
        return;
        return;
    } // end function

}


